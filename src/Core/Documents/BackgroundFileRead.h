#pragma once

#include "Core/Documents/FileRead.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

// A file read and decoded on a worker thread, for a document that shows while its text is on
// the way. Signals come on the main thread. Destroying the read gives it up without waiting:
// the worker stops at its next step and its text goes with it, never to the one who started it.
class BackgroundFileRead : public QObject {
    Q_OBJECT

public:
    using Read = FileRead;

    // Starts at once.
    explicit BackgroundFileRead(const QString &path, QObject *parent = nullptr);
    ~BackgroundFileRead() override;

    // How much of the file has been read, from 0 to 1; decoding follows 1.
    double progress() const { return m_progress; }
    bool isFinished() const { return m_taken || m_future.isFinished(); }
    // The read, once `finished` came; handed over once, so its text stays the only one.
    Read take();

signals:
    void progressed();
    void finished();

private:
    static constexpr int progressSteps = 1000;

    QFuture<Read> m_future;
    QFutureWatcher<Read> m_watcher;
    double m_progress = 0;
    bool m_taken = false;
};
