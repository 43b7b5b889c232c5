#pragma once

#include "Core/Documents/EditorDocument.h"
#include "Core/TextFiles/LoadedFile.h"
#include "Core/TextFiles/TextFileError.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <memory>
#include <optional>

class SessionSnapshotStore;

// What restoring a session reads from disk, read for every buffer at once on worker threads,
// starting as soon as the window is made: the restore then only builds documents on the main
// thread, instead of reading sixty files and backups one after another before it can paint.
class RestoredBufferReads {
public:
    // One buffer to read: the file it names now, whether that file is there to be read, and
    // whether its text comes from the backups.
    struct Request {
        QUuid id;
        std::optional<QUrl> url;
        bool readsFile = false;
        bool readsBackup = false;
    };
    struct Read {
        std::optional<QUrl> url;
        // Only when the file was there to be read.
        std::optional<std::expected<LoadedFile, TextFileError>> file;
        // The file's stamp just before it was read.
        std::optional<EditorDocument::DiskStamp> stamp;
        // Only when the text comes from the backups and they hold it.
        std::optional<QString> backup;
    };

    // Starts reading every request; `backups` must outlive the reads.
    static RestoredBufferReads start(QList<Request> requests, const SessionSnapshotStore &backups);

    RestoredBufferReads(RestoredBufferReads &&) noexcept;
    RestoredBufferReads &operator=(RestoredBufferReads &&) noexcept;
    // Waits for reads still running: they write into this object.
    ~RestoredBufferReads();

    // The buffer's reads, waited for and handed over once; nothing for a buffer that was not
    // asked for.
    std::optional<Read> take(const QUuid &id);

private:
    struct State;
    explicit RestoredBufferReads(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
