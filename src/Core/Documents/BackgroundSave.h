#pragma once

#include "Core/Documents/TextDigest.h"
#include "Core/TextFiles/LineEnding.h"
#include "Core/TextFiles/SavedTextFile.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/TextFiles/TextFileError.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringView>

#include <expected>
#include <optional>

// A text saved to a file on worker threads, in two steps: the text is encoded (in parts side by
// side) and, beside that, the digests of the saved text are made (see TextDigest), which tell
// its document later whether its text is still the saved one; then the bytes are written and
// synced. The first step reads the text where it lies: its owner keeps the characters as they
// are until `waitUntilTextRead` returns (a storage's owner calls it when the characters are
// about to change); the write no longer needs them. Writes run one after the other in the order
// the saves began, so the last one begun is the one the file keeps. `finished` comes on the main
// thread. Destroying the save waits for the first step and drops the outcome; the write itself
// runs to its end, since a write given up halfway would leave the file as it was, which the user
// did not ask for. The application waits for writes still running when it quits.
class BackgroundSave : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        std::expected<SavedTextFile, TextFileError> written;
        // None when the digests could not be made: the text then counts as changed.
        std::optional<TextDigest::Blocks> blocks;
    };

    // Starts at once.
    BackgroundSave(QStringView text, QString path, TextEncoding encoding, LineEnding lineEnding, QObject *parent = nullptr);
    ~BackgroundSave() override;

    // Returns once the workers are done with the text.
    void waitUntilTextRead() { m_read.waitForFinished(); }
    // Waits for the write when it is still running.
    void waitForFinished() { m_future.waitForFinished(); }
    // The outcome, once finished (this waits for it); handed over once.
    Outcome take();

    // Both steps of the save of `text`, on the calling thread.
    static Outcome write(QStringView text, const QString &path, const TextEncoding &encoding, LineEnding lineEnding);

signals:
    void finished();

private:
    // The bytes to write, or why not, and the digests of the text.
    struct Encoded {
        std::expected<std::vector<QByteArray>, TextFileError> bytes;
        std::optional<TextDigest::Blocks> blocks;
    };
    static Encoded encodeAndHash(QStringView text, const QString &path, const TextEncoding &encoding, LineEnding lineEnding);
    static Outcome writeEncoded(Encoded encoded, const QString &path);

    QFuture<Encoded> m_read;
    QFuture<Outcome> m_future;
    QFutureWatcher<Outcome> m_watcher;
};
