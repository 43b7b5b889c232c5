#pragma once

#include "Core/Documents/BufferEdit.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class BackupText;
class EditorDocument;

// A crash-safe copy of the text of every buffer with unsaved text, so that a session comes back
// after a quit or a crash. Each buffer's backup is its full text in "<id>.txt"; a text of more
// than 65,535 UTF-8 bytes also gets "<id>.journal", a header frame and one frame per edit, so a
// small edit to a large text appends a few bytes instead of rewriting it.
//
// Each window holds its own store, and each keeps its own table of what it has written, but
// every store hands its file work to one writer for the whole process, in call order: one
// window's prune can then never overtake, and retire, a backup another window has just asked
// for. When files of a buffer go (prune, remove, discard), every store over the same folder
// forgets them, so the next backup of that buffer writes its text in full.
//
// Called from the main thread; file work runs on the writer, never blocking typing. Queued work
// keeps what it needs alive, so it still runs after the store (its window) is gone. A failed
// write or append is only logged, with its cause, and makes the next backup a full write; it
// never leaves files that read back as text the buffer did not hold.
class SessionSnapshotStore {
public:
    using Clock = std::function<QDateTime()>;

    // A text of more bytes than this keeps a journal beside its full copy.
    static constexpr qint64 fullTextOnlyLimit = 65'535;
    // A text of more UTF-16 units than this is written in full by a worker (BackupCapture)
    // while typing goes on, rather than encoded on the main thread (half a millisecond here).
    static constexpr qsizetype backgroundFullWriteUnits = qsizetype(1) << 18;
    // Retired backups are reaped by the first prune this long after their retirement.
    static constexpr qint64 retirementSeconds = 1'209'600;

    // Without a folder, "UnsavedBuffers" in the application's data folder, looked up when first
    // needed rather than now. `clock` gives the current time to retiring and reaping.
    explicit SessionSnapshotStore(const QString &directory = QString(), Clock clock = {});
    ~SessionSnapshotStore();

    SessionSnapshotStore(const SessionSnapshotStore &) = delete;
    SessionSnapshotStore &operator=(const SessionSnapshotStore &) = delete;

    // The backup folder. It is created by the first full write, not here (the default folder
    // excepted, which the data folder lookup creates). Empty when the default folder has no
    // private place to be: then nothing is backed up, with one warning in the log.
    QString directory() const;

    // Queues what the document's text needs since its last backup: nothing when that already
    // holds its revision, the edits since then when a large text's journal is still under half
    // its size, else the whole text (of a long text, written by a worker that ends with the
    // text as it then stands: edits made meanwhile are in it, and later ones go to the next
    // pass).
    void backUp(const EditorDocument &document);
    // Queued full write of `text` at `revision`.
    void write(const QString &text, qint64 revision, const QUuid &id);
    // Queued journal append of `edits`, whose first applies to the text at `continuing`.
    void append(const QList<BufferEdit> &edits, qint64 continuing, const QUuid &id);

    // The backed-up text with its journal replayed; the retired copy when the folder's copy is
    // missing or not UTF-8; none when neither can be read. Reads files on the caller's thread.
    std::optional<QString> text(const QUuid &id) const;

    // Queued removal of one buffer's backup (its retired copies stay until they are reaped).
    void remove(const QUuid &id);
    // Queued: retires the backups of every buffer not kept, then reaps retired files that are
    // 14 days old or more. The temporary files of writes that a killed process left half-done
    // are removed; discarding removes them too.
    void prune(const QSet<QUuid> &keeping);
    // Queued removal of every backup, retired ones included.
    void discardAll();
    // Blocks until everything queued so far, by any store, has been done.
    void waitForWrites();
    // Whether a worker is still writing a long text in full; it ends in a later turn of the
    // main loop, which queues the rest for the writer.
    bool isCapturing() const;
    // Queues `work` to run on the writer once everything queued before it, by any store, has
    // been done: for what may only reach the disk after the backups it relies on.
    void afterWrites(std::function<void()> work);

    struct State;

private:
    std::shared_ptr<State> d;
};
