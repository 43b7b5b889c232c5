#include "Core/Session/SessionSnapshotStore.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Session/BackupCapture.h"
#include "Core/Session/BackupText.h"
#include "Core/Session/CRC32.h"
#include "Core/Session/JournalFrame.h"
#include "Core/Session/JournalHeader.h"
#include "Core/Session/JournalRecord.h"
#include "Core/Session/JournalReplay.h"
#include "Core/Session/SessionRecordJson.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/LogCategories.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString textExtension = QStringLiteral("txt");
const QString journalExtension = QStringLiteral("journal");
const QString supersededFolder = QStringLiteral("Superseded");

// What a backup of one buffer holds, as the last finished full write or append left it.
struct Backup {
    qint64 revision = 0;
    // UTF-8 bytes of the text of the last full write.
    qint64 baseBytes = 0;
    // Bytes of record frames appended since then (the header is not counted).
    qint64 journalBytes = 0;
};

// The revision that the last backup queued for a buffer will reach once it has run, and which
// queued work that was.
struct Queued {
    qint64 revision = 0;
    quint64 ticket = 0;
};

// A large text's edits go to its journal until the records reach half the text's size; after
// that, rewriting the text costs less than reading the journal back would.
bool journalMayGrow(const Backup &backup)
{
    return backup.baseBytes > SessionSnapshotStore::fullTextOnlyLimit && backup.journalBytes < backup.baseBytes / 2;
}

bool hasBackupExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QStringView extension = QStringView(name).sliced(dot + 1);
    return extension == textExtension || extension == journalExtension;
}

QString supersededPath(const QString &directory)
{
    return directory + QLatin1Char('/') + supersededFolder;
}

QString stemOf(const QString &name)
{
    return name.left(name.lastIndexOf(QLatin1Char('.')));
}

// The temporary file of an atomic write that never finished: "." + a backup's name + "." + a
// random suffix. The writer is serial, so when a prune or discard runs no write of this
// process is under way, and such a file is what a killed process left behind.
bool isLeftoverTemporary(const QString &name)
{
    if (!name.startsWith(QLatin1Char('.')))
        return false;
    const qsizetype suffixDot = name.lastIndexOf(QLatin1Char('.'));
    if (suffixDot <= 0 || suffixDot == name.size() - 1)
        return false;
    const QString backupName = name.sliced(1, suffixDot - 1);
    return hasBackupExtension(backupName) && SessionRecordJson::identifier(QStringView(stemOf(backupName))).has_value();
}

void removeLeftoverTemporaries(const QString &folder, const QStringList &names)
{
    for (const QString &name : names)
        if (isLeftoverTemporary(name))
            QFile::remove(folder + QLatin1Char('/') + name);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::NoSort);
}

// The content of a regular file, whole or up to `limit` bytes. Anything else (a folder, a FIFO
// someone left in its place) is no backup, and opening a FIFO for reading would wait for a
// writer forever.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit = -1)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = limit < 0 ? file.readAll() : file.read(limit);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Valid UTF-8 only: a backup that is not is treated as missing. A leading U+FEFF is part of the
// text, since the writer never adds a byte-order mark of its own.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Backups are the user's unsaved text: nobody else's to read.
const AtomicFile::Options privateFile{.mode = S_IRUSR | S_IWUSR, .io = {}};

// Whether the journal at `path` starts with a header of exactly this text. Every header the
// writer makes fits in the bytes read.
bool journalDescribes(const QString &path, const JournalHeader &header)
{
    const auto start = readRegularFile(path, 256);
    if (!start)
        return false;
    const QList<QByteArray> payloads = JournalFrame::decode(*start);
    if (payloads.isEmpty())
        return false;
    const auto object = Json::parseObject(payloads.first());
    if (!object)
        return false;
    const auto existing = JournalHeader::fromJson(*object);
    return existing && existing->baseLength == header.baseLength && existing->baseChecksum == header.baseChecksum;
}

void setModificationTime(const QString &path, const QDateTime &time)
{
    const qint64 milliseconds = time.toMSecsSinceEpoch();
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(milliseconds / 1000);
    times[1].tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1'000'000'000;
    }
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace

struct SessionSnapshotStore::State : std::enable_shared_from_this<SessionSnapshotStore::State> {
    State(const QString &directory, Clock clock) : configuredDirectory(directory), clock(std::move(clock)) {}

    QString directory() const
    {
        if (!configuredDirectory.isEmpty())
            return configuredDirectory;
        QMutexLocker locker(&directoryLock);
        if (resolvedDirectory.isEmpty()) {
            const auto folder = AppPaths::applicationSupport(QStringLiteral("UnsavedBuffers"));
            if (folder)
                resolvedDirectory = *folder;
            else if (!std::exchange(folderRefusalReported, true))
                qCWarning(lcSession).noquote() << folder.error().message
                                     << QStringLiteral("Unsaved text will not be backed up.");
        }
        return resolvedDirectory;
    }

    // The folder if it is known yet; a store that has not looked it up has written nothing.
    QString knownDirectory() const
    {
        if (!configuredDirectory.isEmpty())
            return configuredDirectory;
        QMutexLocker locker(&directoryLock);
        return resolvedDirectory;
    }

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTimeUtc(); }

    std::optional<Backup> backup(const QUuid &id)
    {
        QMutexLocker locker(&backupsLock);
        const auto found = backups.constFind(id);
        return found == backups.cend() ? std::nullopt : std::optional(*found);
    }

    void drop(const QUuid &id)
    {
        QMutexLocker locker(&backupsLock);
        backups.remove(id);
    }

    quint64 willReach(const QUuid &id, qint64 revision)
    {
        QMutexLocker locker(&backupsLock);
        const quint64 ticket = ++lastTicket;
        queued.insert(id, Queued{revision, ticket});
        return ticket;
    }

    void finished(const QUuid &id, quint64 ticket)
    {
        QMutexLocker locker(&backupsLock);
        const auto found = queued.constFind(id);
        if (found != queued.cend() && found->ticket == ticket)
            queued.erase(found);
    }

    QString filePath(const QUuid &id, const QString &extension) const
    {
        return directory() + QLatin1Char('/') + SessionRecordJson::identifierText(id) + QLatin1Char('.') + extension;
    }

    // Whether the file work succeeded. A failure is logged with its cause, once until file work
    // succeeds again, since a full disk fails every backup after it.
    template <typename Done>
    bool succeeded(const QString &path, const std::expected<Done, FileWriteError> &outcome)
    {
        if (outcome) {
            failureReported = false;
            return true;
        }
        if (!failureReported.exchange(true)) {
            qCWarning(lcSession).noquote() << QStringLiteral("The backup “%1” of unsaved text could not be written: %2")
                                        .arg(path, outcome.error().message)
                                 << QStringLiteral("The next backup writes the text in full.");
        }
        return false;
    }
    bool writeFile(const QString &path, QByteArrayView bytes)
    {
        return succeeded(path, AtomicFile::write(path, bytes, privateFile));
    }
    bool writeFile(const QString &path, AtomicFile::Chunks chunks)
    {
        return succeeded(path, AtomicFile::write(path, chunks, privateFile));
    }

    void writeNow(const BackupText &text, qint64 revision, const QUuid &id);
    void placeCaptured(const BackupCapture::Captured &captured, qint64 revision, const QUuid &id);
    // The file work of a full write: the text goes where `placeText` puts it, with its journal
    // header beside it.
    void placeText(qint64 revision, const QUuid &id, qint64 bytes, qsizetype utf16Length, quint32 checksum,
                   const std::function<bool(const QString &)> &placeText);
    void appendNow(const QList<BufferEdit> &edits, qint64 continuing, const QUuid &id);

    // Main thread.
    void queueWrite(std::shared_ptr<const BackupText> text, qint64 revision, const QUuid &id);
    void startCapture(const EditorDocument &document);
    void dropCapture(const QUuid &id);

    const QString configuredDirectory;
    const Clock clock;
    mutable QMutex directoryLock;
    mutable QString resolvedDirectory;
    // The default folder is looked up again while it fails, but said to fail only once.
    mutable bool folderRefusalReported = false;

    // Guards both tables; never held across file work.
    QMutex backupsLock;
    QHash<QUuid, Backup> backups;
    QHash<QUuid, Queued> queued;
    quint64 lastTicket = 0;
    std::atomic<bool> failureReported = false;

    // Main thread only: the full writes under way on workers, and whether the store is gone
    // (work it queued may still hold this state).
    std::map<QUuid, std::unique_ptr<BackupCapture>> captures;
    bool closed = false;
};

namespace {

using State = SessionSnapshotStore::State;

// The one writer of backups in the process. Every window's store shares the backup folder, so
// their file work must not overlap or overtake: with one queue a prune runs exactly between
// the backups asked for before it and those asked for after it.
struct Writer {
    std::mutex storesLock;
    std::vector<std::weak_ptr<State>> stores;
    // Prunes, removals and discards queued and not yet done: until they are, no store can tell
    // from its table which backups will still be there.
    std::atomic<int> forgetting = 0;
    // Last, so that it is the first to go: it finishes its queued work while the list stands.
    SerialQueue queue{QStringLiteral("com.halvenor.session-snapshots")};
};

Writer &writer()
{
    static Writer instance;
    return instance;
}

// After a buffer's files have left `directory`, no store over that folder may believe it still
// holds them, or its next backup would append to a journal that is gone.
void forgetEverywhere(const QString &directory, const std::function<bool(const QUuid &)> &gone)
{
    Writer &all = writer();
    std::lock_guard guard(all.storesLock);
    std::erase_if(all.stores, [](const std::weak_ptr<State> &store) { return store.expired(); });
    for (const std::weak_ptr<State> &weak : all.stores) {
        const std::shared_ptr<State> store = weak.lock();
        if (!store || store->knownDirectory() != directory)
            continue;
        QMutexLocker locker(&store->backupsLock);
        store->backups.removeIf([&gone](const auto &entry) { return gone(entry.key()); });
    }
}

// Queues work that takes backups away, counted while it waits.
void queueForgetting(std::function<void()> work)
{
    Writer &all = writer();
    ++all.forgetting;
    all.queue.async([work = std::move(work), &all] {
        work();
        --all.forgetting;
    });
}

void retire(const QString &directory, const QString &name, const QDateTime &now)
{
    const QString superseded = supersededPath(directory);
    QDir().mkpath(superseded);
    const QString source = directory + QLatin1Char('/') + name;
    const QString target = superseded + QLatin1Char('/') + name;
    QFile::remove(target);
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        setModificationTime(target, now);
    else
        QFile::remove(source);
}

void reapRetired(const QString &directory, const QDateTime &now)
{
    const QDateTime cutoff = now.addSecs(-SessionSnapshotStore::retirementSeconds);
    const QString superseded = supersededPath(directory);
    for (const QString &name : entries(superseded)) {
        if (!hasBackupExtension(name))
            continue;
        const QString path = superseded + QLatin1Char('/') + name;
        const QDateTime modified = QFileInfo(path).lastModified();
        if (modified.isValid() && modified <= cutoff)
            QFile::remove(path);
    }
}

} // namespace

void State::writeNow(const BackupText &text, qint64 revision, const QUuid &id)
{
    quint32 checksum = 0;
    for (QByteArrayView piece : text.bytes())
        checksum = CRC32::checksum(piece, checksum);
    placeText(revision, id, text.size(), text.utf16Length(), checksum,
              [this, &text](const QString &path) { return writeFile(path, text.bytes()); });
}

void State::placeCaptured(const BackupCapture::Captured &captured, qint64 revision, const QUuid &id)
{
    placeText(revision, id, captured.bytes, captured.utf16Length, captured.checksum, [this, &captured](const QString &path) {
        const QString cause = captured.file->placeAt(path);
        if (cause.isEmpty()) {
            failureReported = false;
            return true;
        }
        if (!failureReported.exchange(true)) {
            qCWarning(lcSession).noquote() << QStringLiteral("The backup “%1” of unsaved text could not be written: %2")
                                                  .arg(path, cause)
                                           << QStringLiteral("The next backup writes the text in full.");
        }
        return false;
    });
}

void State::placeText(qint64 revision, const QUuid &id, qint64 bytes, qsizetype utf16Length, quint32 checksum,
                      const std::function<bool(const QString &)> &placeText)
{
    const QString folder = directory();
    if (folder.isEmpty()) {
        drop(id);
        return;
    }
    QDir().mkpath(folder);
    const QString textPath = filePath(id, textExtension);
    const QString journalPath = filePath(id, journalExtension);
    const bool keepsJournal = bytes > fullTextOnlyLimit;
    const JournalHeader header{revision, utf16Length, checksum};
    const auto headerFrame = JournalFrame::encode(Json::writeCompact(header.toJson()));
    if (keepsJournal && !headerFrame) {
        drop(id);
        return;
    }

    // A crash between the two writes must leave a pair that reads as the old backup or as the
    // new text, never as the old text without the records that the old journal added to it. So
    // the text goes first: the old journal's header does not describe the new text, and the new
    // text is read alone. Only when it does describe it (the text is back to what the old
    // journal started from) would its records be replayed onto the new text; then the new
    // header goes first, and describes the old text just as well.
    const bool journalFirst = keepsJournal && journalDescribes(journalPath, header);
    if (journalFirst && !writeFile(journalPath, *headerFrame)) {
        drop(id);
        return;
    }
    if (!placeText(textPath)) {
        drop(id);
        return;
    }
    if (!keepsJournal)
        QFile::remove(journalPath);
    else if (!journalFirst && !writeFile(journalPath, *headerFrame)) {
        drop(id);
        return;
    }
    QMutexLocker locker(&backupsLock);
    backups.insert(id, Backup{revision, bytes, 0});
}

void State::queueWrite(std::shared_ptr<const BackupText> text, qint64 revision, const QUuid &id)
{
    const quint64 ticket = willReach(id, revision);
    writer().queue.async([state = shared_from_this(), text = std::move(text), revision, id, ticket] {
        state->writeNow(*text, revision, id);
        state->finished(id, ticket);
    });
}

void State::startCapture(const EditorDocument &document)
{
    const QUuid id = document.id();
    if (closed || captures.contains(id))
        return;
    const QString folder = directory();
    if (folder.isEmpty())
        return;
    const TextStorage &storage = document.textStorage();
    // Runs on the main thread while the document is there (its text still is).
    auto finished = [this, id, &document](const BackupCapture::Captured &captured) {
        dropCapture(id);
        if (!captured.file) {
            // Unnamed files are not to be had here: the text is encoded where it lies.
            queueWrite(BackupText::of(document.textStorage()), document.editRevision(), id);
            return;
        }
        const qint64 revision = document.editRevision();
        const quint64 ticket = willReach(id, revision);
        writer().queue.async([state = shared_from_this(), captured, revision, id, ticket] {
            state->placeCaptured(captured, revision, id);
            state->finished(id, ticket);
        });
    };
    auto capture = std::make_unique<BackupCapture>(storage, folder, std::move(finished));
    QObject::connect(&storage, &TextStorage::willBeDestroyed, capture.get(), [this, id] { dropCapture(id); });
    captures.emplace(id, std::move(capture));
}

// A capture may be dropped from within its own calls: it goes once they have returned.
void State::dropCapture(const QUuid &id)
{
    const auto found = captures.find(id);
    if (found == captures.end())
        return;
    found->second->abandon();
    found->second.release()->deleteLater();
    captures.erase(found);
}

void State::appendNow(const QList<BufferEdit> &edits, qint64 continuing, const QUuid &id)
{
    QList<QByteArray> frames;
    frames.reserve(edits.size());
    qint64 base = continuing;
    qint64 appended = 0;
    for (const BufferEdit &edit : edits) {
        auto frame = JournalFrame::encode(Json::writeCompact(JournalRecord{base, edit}.toJson()));
        if (!frame) {
            drop(id);
            return;
        }
        appended += frame->size();
        frames.append(std::move(*frame));
        base = edit.revision;
    }
    // Each frame in a write of its own, so that a crash can tear at most the last one. A failed
    // append takes its frames back out, and a journal that has gone is not made again: either
    // way the next backup is a full write.
    const std::vector<QByteArrayView> chunks(frames.cbegin(), frames.cend());
    const QString path = filePath(id, journalExtension);
    const auto outcome = AtomicFile::append(path, chunks, privateFile);
    const bool gone = !outcome && outcome.error().code == FileWriteError::Code::noSuchFile;
    if (gone || !succeeded(path, outcome)) {
        drop(id);
        return;
    }
    QMutexLocker locker(&backupsLock);
    const auto found = backups.find(id);
    if (found != backups.end()) {
        found->revision = base;
        found->journalBytes += appended;
    }
}

SessionSnapshotStore::SessionSnapshotStore(const QString &directory, Clock clock)
    : d(std::make_shared<State>(directory, std::move(clock)))
{
    Writer &all = writer();
    std::lock_guard guard(all.storesLock);
    all.stores.push_back(d);
}

SessionSnapshotStore::~SessionSnapshotStore()
{
    d->closed = true;
    d->captures.clear();
}

QString SessionSnapshotStore::directory() const
{
    return d->directory();
}

void SessionSnapshotStore::backUp(const EditorDocument &document)
{
    const qint64 revision = document.editRevision();
    const QUuid id = document.id();
    std::optional<Backup> backup;
    std::optional<Queued> queued;
    {
        QMutexLocker locker(&d->backupsLock);
        if (const auto found = d->backups.constFind(id); found != d->backups.cend())
            backup = *found;
        if (const auto found = d->queued.constFind(id); found != d->queued.cend())
            queued = *found;
    }

    if (queued ? queued->revision == revision : backup && backup->revision == revision)
        return;
    // A full write still under way a pass after it began (a worker that edits keep sending
    // back, or a machine too busy to run it) is finished here, so that it is on the disk
    // within a pass or two of the edits it holds.
    if (const auto capture = d->captures.find(id); capture != d->captures.end()) {
        capture->second->finishHere();
        return;
    }
    const bool large = document.textStorage().length() > backgroundFullWriteUnits;
    // The table tells what the finished work left, but work still waiting may change it: an
    // earlier backup of this buffer moves it on (or fails and drops it), and a prune, removal
    // or discard of any store over the folder may take its files. An append decided now could
    // then repeat revisions the waiting backup appends, and the replay would stop at the first
    // of them, or go to a journal that is no longer there. So while such work waits the choice
    // is made on the writer, when it is its turn, with the edits and the whole text in hand.
    if (queued || (backup && writer().forgetting.load() > 0)) {
        const qint64 from = queued ? queued->revision : backup->revision;
        const auto edits = document.editsSince(from);
        // A long text is not encoded here in case the writer needs it: then it asks back for a
        // full write by a worker.
        const auto text = large ? nullptr : BackupText::of(document.textStorage());
        const quint64 ticket = d->willReach(id, revision);
        writer().queue.async([state = d, id, from, revision, edits, text, ticket,
                              shown = QPointer<const EditorDocument>(&document)] {
            const auto done = state->backup(id);
            if (!done || done->revision != revision) {
                if (done && done->revision == from && journalMayGrow(*done) && edits && !edits->isEmpty())
                    state->appendNow(*edits, from, id);
                else if (text)
                    state->writeNow(*text, revision, id);
                else
                    MainThread::post([state, shown] {
                        if (shown)
                            state->startCapture(*shown);
                    });
            }
            state->finished(id, ticket);
        });
        return;
    }

    if (backup && journalMayGrow(*backup)) {
        const auto edits = document.editsSince(backup->revision);
        if (edits && !edits->isEmpty()) {
            append(*edits, backup->revision, id);
            return;
        }
    }
    if (large) {
        d->startCapture(document);
        return;
    }
    // Encoded here, where the text lies, rather than copied for the writer to encode: the copy
    // alone would take twice the encoding's fresh memory.
    d->queueWrite(BackupText::of(document.textStorage()), revision, id);
}

void SessionSnapshotStore::write(const QString &text, qint64 revision, const QUuid &id)
{
    const QStringView whole(text);
    d->queueWrite(BackupText::encode({&whole, 1}), revision, id);
}


void SessionSnapshotStore::append(const QList<BufferEdit> &edits, qint64 continuing, const QUuid &id)
{
    const quint64 ticket = d->willReach(id, edits.isEmpty() ? continuing : edits.last().revision);
    writer().queue.async([state = d, edits, continuing, id, ticket] {
        state->appendNow(edits, continuing, id);
        state->finished(id, ticket);
    });
}

std::optional<QString> SessionSnapshotStore::text(const QUuid &id) const
{
    const QString directory = d->directory();
    if (directory.isEmpty())
        return std::nullopt;
    const QString name = SessionRecordJson::identifierText(id);
    for (const QString &folder : {directory, supersededPath(directory)}) {
        const QString stem = folder + QLatin1Char('/') + name + QLatin1Char('.');
        const auto bytes = readRegularFile(stem + textExtension);
        if (!bytes)
            continue;
        const auto base = strictUtf8(*bytes);
        if (!base)
            continue;
        const auto journal = readRegularFile(stem + journalExtension);
        return journal ? JournalReplay::replaying(*journal, *base) : *base;
    }
    return std::nullopt;
}

void SessionSnapshotStore::remove(const QUuid &id)
{
    d->dropCapture(id);
    queueForgetting([state = d, id] {
        if (state->directory().isEmpty())
            return;
        QFile::remove(state->filePath(id, textExtension));
        QFile::remove(state->filePath(id, journalExtension));
        forgetEverywhere(state->directory(), [&id](const QUuid &other) { return other == id; });
    });
}

void SessionSnapshotStore::prune(const QSet<QUuid> &keeping)
{
    for (auto capture = d->captures.begin(); capture != d->captures.end();) {
        const QUuid id = (capture++)->first;
        if (!keeping.contains(id))
            d->dropCapture(id);
    }
    queueForgetting([state = d, keeping] {
        const QString directory = state->directory();
        if (directory.isEmpty())
            return;
        forgetEverywhere(directory, [&keeping](const QUuid &id) { return !keeping.contains(id); });
        QSet<QString> kept;
        for (const QUuid &id : keeping)
            kept.insert(SessionRecordJson::identifierText(id));
        const QStringList names = entries(directory);
        for (const QString &name : names) {
            if (hasBackupExtension(name) && !kept.contains(stemOf(name)))
                retire(directory, name, state->now());
        }
        removeLeftoverTemporaries(directory, names);
        reapRetired(directory, state->now());
    });
}

void SessionSnapshotStore::discardAll()
{
    while (!d->captures.empty())
        d->dropCapture(d->captures.begin()->first);
    queueForgetting([state = d] {
        const QString directory = state->directory();
        if (directory.isEmpty())
            return;
        forgetEverywhere(directory, [](const QUuid &) { return true; });
        for (const QString &folder : {directory, supersededPath(directory)}) {
            const QStringList names = entries(folder);
            for (const QString &name : names) {
                if (hasBackupExtension(name))
                    QFile::remove(folder + QLatin1Char('/') + name);
            }
            removeLeftoverTemporaries(folder, names);
        }
    });
}

void SessionSnapshotStore::afterWrites(std::function<void()> work)
{
    writer().queue.async(std::move(work));
}

bool SessionSnapshotStore::isCapturing() const
{
    return !d->captures.empty();
}

void SessionSnapshotStore::waitForWrites()
{
    writer().queue.sync([] {});
}
