#pragma once

#include "Core/Documents/TextDigest.h"
#include "Core/TextFiles/LineEnding.h"
#include "Core/TextFiles/SavedTextFile.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/TextFiles/TextFileError.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <expected>
#include <optional>

// A text written to a file on a worker thread (`TextFileIO::save`), from a copy of its own, so
// that the text it was copied from can go on changing. Beside the write, the digests of the
// written text (see TextDigest) are made, which tell its document later whether its text is
// still the saved one. Saves run one after the other in the order they began, so the last one
// begun is the one the file keeps. `finished` comes on the main thread. Destroying the save
// drops its outcome; the write itself runs to its end, since a write given up halfway would
// leave the file as it was, which the user did not ask for. The application waits for writes
// still running when it quits.
class BackgroundSave : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        std::expected<SavedTextFile, TextFileError> written;
        // None when the digests could not be made: the text then counts as changed.
        std::optional<TextDigest::Blocks> blocks;
    };

    // Starts at once.
    BackgroundSave(QString text, QString path, TextEncoding encoding, LineEnding lineEnding, QObject *parent = nullptr);
    ~BackgroundSave() override;

    bool isFinished() const { return m_future.isFinished(); }
    // Waits for the write when it is still running.
    void waitForFinished() { m_future.waitForFinished(); }
    // The outcome, once finished (this waits for it); handed over once.
    Outcome take();

    // The write and the digests of `text`, on the calling thread.
    static Outcome write(QStringView text, const QString &path, const TextEncoding &encoding, LineEnding lineEnding);

signals:
    void finished();

private:
    QFuture<Outcome> m_future;
    QFutureWatcher<Outcome> m_watcher;
};
