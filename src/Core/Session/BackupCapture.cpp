#include "Core/Session/BackupCapture.h"

#include "Core/Session/BackupText.h"
#include "Core/Session/CRC32.h"
#include "Text/TextStorage.h"

#include <QDir>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

// How far the file holds the text: its first `units` UTF-16 units are its first `bytes` bytes,
// whose checksum is `checksum`.
struct CapturePoint {
    qsizetype units = 0;
    qint64 bytes = 0;
    quint32 checksum = 0;
};

constexpr qsizetype noRollback = std::numeric_limits<qsizetype>::max();

} // namespace

// What the main thread and the worker share; every field under `lock`.
struct BackupCapture::Shared : std::enable_shared_from_this<BackupCapture::Shared> {
    std::mutex lock;
    std::condition_variable stopped;
    // None once the storage goes or the capture is given up.
    const TextStorage *storage = nullptr;
    // Made by the first slice's writer, off the main thread.
    std::shared_ptr<CapturedFile> file;
    QString folder;
    // The main thread is changing the characters: the worker does not read them.
    bool changing = false;
    bool working = false;
    bool failed = false;
    // The lowest offset an edit changed since the worker last looked.
    qsizetype rollbackTo = noRollback;
    // One per slice written, in order; the first is the start.
    std::vector<CapturePoint> points{CapturePoint{}};
    QPointer<BackupCapture> owner;
    // The worker's own: the bytes of one slice.
    std::vector<char> buffer;

    // Worker: slices until the text is written, an edit is under way or the capture ends.
    void work();
    // Under `lock`, by the worker: tells the main thread, and ends. The owner cannot go before
    // `working` is false.
    void finish();
    // Under `lock` (given up while writing when `letGoWhileWriting`): encodes and writes the
    // slice after the last point. False when the file refused it.
    bool writeNextSlice(std::unique_lock<std::mutex> &guard, bool letGoWhileWriting);
    // Under `lock`: drops what an edit took back.
    void rollBack();
    // Under `lock`: starts the worker unless it runs or has nothing to do.
    void startWorking();
};

void BackupCapture::Shared::rollBack()
{
    if (rollbackTo == noRollback)
        return;
    while (points.size() > 1 && points.back().units > rollbackTo)
        points.pop_back();
    rollbackTo = noRollback;
}

void BackupCapture::Shared::startWorking()
{
    if (working || !storage || failed || changing)
        return;
    working = true;
    QThreadPool::globalInstance()->start([self = shared_from_this()] { self->work(); });
}

void BackupCapture::Shared::finish()
{
    QMetaObject::invokeMethod(owner, &BackupCapture::complete, Qt::QueuedConnection);
    working = false;
    stopped.notify_all();
}

void BackupCapture::Shared::work()
{
    std::unique_lock guard(lock);
    for (;;) {
        if (!storage || changing || failed)
            break;
        rollBack();
        if (points.back().units >= storage->length()) {
            // The whole text as it stands now; the main thread checks no edit came since.
            finish();
            return;
        }
        if (!writeNextSlice(guard, true)) {
            finish();
            return;
        }
    }
    working = false;
    stopped.notify_all();
}

bool BackupCapture::Shared::writeNextSlice(std::unique_lock<std::mutex> &guard, bool letGoWhileWriting)
{
    if (!file) {
        QDir().mkpath(folder);
        file = CapturedFile::create(folder);
        if (!file) {
            failed = true;
            return false;
        }
    }
    buffer.resize(std::size_t(sliceUnits) * 3 + 6);
    const CapturePoint from = points.back();
    const qsizetype length = storage->length();
    qsizetype to = std::min(from.units + sliceUnits, length);
    // A slice never ends between the two halves of a surrogate pair.
    if (to < length && storage->characterAt(to - 1).isHighSurrogate())
        ++to;
    std::vector<QStringView> pieces;
    storage->enumerateChunks(TextRange{from.units, to - from.units}, [&pieces](QStringView chunk, qsizetype) {
        pieces.push_back(chunk);
        return true;
    });
    const qint64 size = BackupText::encodeInto(pieces, buffer.data()) - buffer.data();
    const int descriptor = file->descriptor();
    if (letGoWhileWriting)
        guard.unlock();

    const quint32 checksum = CRC32::checksum(QByteArrayView(buffer.data(), size), from.checksum);
    qint64 written = 0;
    while (written < size) {
        const ssize_t done = ::pwrite(descriptor, buffer.data() + written, std::size_t(size - written), from.bytes + written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        written += done;
    }

    if (letGoWhileWriting)
        guard.lock();
    if (written < size) {
        failed = true;
        return false;
    }
    // An edit meanwhile may have taken this slice back already: then the next rollback drops it.
    points.push_back(CapturePoint{to, from.bytes + size, checksum});
    return true;
}

BackupCapture::BackupCapture(const TextStorage &storage, const QString &folder, Finished finished, QObject *parent)
    : QObject(parent), d(std::make_shared<Shared>()), m_finished(std::move(finished))
{
    d->owner = this;
    d->storage = &storage;
    d->folder = folder;
    connect(&storage, &TextStorage::willChangeCharacters, this, &BackupCapture::textWillChange);
    connect(&storage, &TextStorage::didProcessEditing, this, &BackupCapture::textDidChange);
    connect(&storage, &TextStorage::willBeDestroyed, this, &BackupCapture::abandon);
    std::lock_guard guard(d->lock);
    d->startWorking();
}

BackupCapture::~BackupCapture()
{
    abandon();
}

void BackupCapture::abandon()
{
    std::unique_lock guard(d->lock);
    d->storage = nullptr;
    d->stopped.wait(guard, [this] { return !d->working; });
}

// Waits for the worker's slice to end; the worker then stays away from the characters until
// the change is over, which is when the main thread next gets to its queued events.
void BackupCapture::textWillChange()
{
    {
        std::lock_guard guard(d->lock);
        d->changing = true;
    }
    if (!std::exchange(m_settleQueued, true))
        QMetaObject::invokeMethod(this, &BackupCapture::settle, Qt::QueuedConnection);
}

void BackupCapture::textDidChange(const TextEditInfo &info)
{
    if (!(info.mask & TextEditKind::characters))
        return;
    std::lock_guard guard(d->lock);
    d->rollbackTo = std::min(d->rollbackTo, info.editedRange.location);
}

void BackupCapture::settle()
{
    m_settleQueued = false;
    std::lock_guard guard(d->lock);
    d->changing = false;
    d->startWorking();
}

void BackupCapture::finishHere()
{
    {
        std::unique_lock guard(d->lock);
        if (!d->storage || d->failed)
            return;
        // The worker stays away meanwhile; no change is under way between two events.
        d->changing = true;
        d->stopped.wait(guard, [this] { return !d->working; });
        d->rollBack();
        while (d->points.back().units < d->storage->length() && d->writeNextSlice(guard, false)) {
        }
        d->changing = false;
    }
    complete();
}

void BackupCapture::complete()
{
    Captured captured;
    {
        std::lock_guard guard(d->lock);
        if (!d->storage || d->working)
            return;
        if (!d->failed) {
            const bool edited = d->rollbackTo != noRollback || d->changing;
            d->rollBack();
            // An edit since the worker finished: it writes that part again.
            if (edited || d->points.back().units != d->storage->length()) {
                d->startWorking();
                return;
            }
            const CapturePoint &end = d->points.back();
            // A text cut down to nothing meanwhile has no file: it is encoded where it lies.
            if (d->file && ::ftruncate(d->file->descriptor(), end.bytes) == 0)
                captured = Captured{d->file, end.bytes, end.units, end.checksum};
            d->storage = nullptr;
        }
    }
    if (m_finished)
        m_finished(captured);
}
