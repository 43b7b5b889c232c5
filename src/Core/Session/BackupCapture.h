#pragma once

#include "Core/Session/CapturedFile.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TextStorage;
struct TextEditInfo;

// The full backup of a large text, made on a worker while typing goes on, so that the main
// thread never encodes the whole text (tens of milliseconds for tens of megabytes). The worker
// reads the storage in place a slice at a time, never while the main thread changes it, and
// writes each slice's UTF-8 bytes into an unnamed file in the backup folder through one small
// buffer that every slice reuses: no fresh memory for the whole text. An edit takes back only
// what was written from its slice on. Once the file holds the whole text as it stands,
// `finished` runs on the main thread, which names the file through `placeAt` on the writer.
//
// Made and destroyed on the main thread; destroying it stops the worker (within a slice) and
// drops the file.
class BackupCapture : public QObject {
    Q_OBJECT

public:
    // What the file holds once the whole text is in it; none when it could not be written.
    struct Captured {
        std::shared_ptr<const CapturedFile> file;
        qint64 bytes = 0;
        qsizetype utf16Length = 0;
        quint32 checksum = 0;
    };
    using Finished = std::function<void(const Captured &)>;

    // Units a worker reads at a time: the longest the main thread waits on it before an edit.
    static constexpr qsizetype sliceUnits = qsizetype(1) << 16;

    BackupCapture(const TextStorage &storage, const QString &folder, Finished finished, QObject *parent = nullptr);
    ~BackupCapture() override;

    // Stops the worker (waiting for its slice at most) and calls nothing any more.
    void abandon();
    // Writes what is left on the calling (main) thread and finishes: for a worker that edits
    // keep sending back (fast typing near the start of a long text), so that the text still
    // reaches the disk by the next pass.
    void finishHere();

    struct Shared;

private:
    void textWillChange();
    void textDidChange(const TextEditInfo &info);
    void settle();
    void complete();

    std::shared_ptr<Shared> d;
    Finished m_finished;
    bool m_settleQueued = false;
};
