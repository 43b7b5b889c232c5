/*
 * Reads files and backups on a private thread pool and hands the results out by buffer id.
 * Starting fills a heap-allocated state and maps a worker function over the request indices; each
 * worker writes only the result at its own index, so the results need no lock. Taking, destroying
 * and assigning over the object all wait for the whole map to finish first.
 */
#include "Core/Workspace/RestoredBufferReads.h"

#include "Core/Session/SessionSnapshotStore.h"
#include "Core/TextFiles/TextFileIO.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>
#include <thread>

// Workers hold a plain pointer to this, so it lives on the heap: moving the owner leaves its
// address unchanged.
struct RestoredBufferReads::State {
    QList<Request> requests;
    QList<Read> reads;
    QList<bool> taken;
    QList<qsizetype> indices;
    // A pool of its own: a large file's decoding starts threads of its own, and the shared pool
    // may be busy with work that waits for the main thread.
    QThreadPool pool;
    QFuture<void> done;
};

RestoredBufferReads::RestoredBufferReads(std::unique_ptr<State> state) : m_state(std::move(state)) {}
RestoredBufferReads::RestoredBufferReads(RestoredBufferReads &&) noexcept = default;
RestoredBufferReads &RestoredBufferReads::operator=(RestoredBufferReads &&other) noexcept
{
    // The old state is about to be destroyed, and its workers may still be writing into it. A
    // moved-from object has no state to wait for.
    if (m_state)
        m_state->done.waitForFinished();
    m_state = std::move(other.m_state);
    return *this;
}

RestoredBufferReads::~RestoredBufferReads()
{
    if (m_state)
        m_state->done.waitForFinished();
}

RestoredBufferReads RestoredBufferReads::start(QList<Request> requests, const SessionSnapshotStore &backups)
{
    auto state = std::make_unique<State>();
    State *reading = state.get();
    reading->requests = std::move(requests);
    const qsizetype count = reading->requests.size();
    // Every list gets its full size before the workers start, since resizing one later could move
    // elements under them.
    reading->reads.resize(count);
    reading->taken.fill(false, count);
    reading->indices.resize(count);
    std::iota(reading->indices.begin(), reading->indices.end(), 0);
    // At least one thread, at most one per request or hardware thread: 60 requests on 8 hardware
    // threads give 8, and none give 1. The inner `max` covers an unknown hardware count, reported
    // as 0.
    reading->pool.setMaxThreadCount(int(std::clamp<qsizetype>(count, 1, std::max(1u, std::thread::hardware_concurrency()))));
    reading->done = QtConcurrent::map(&reading->pool, reading->indices, [reading, &backups](qsizetype index) {
        const Request &request = reading->requests.at(index);
        Read &read = reading->reads[index];
        read.url = request.url;
        if (request.readsFile && request.url) {
            const QString path = request.url->toLocalFile();
            // Stamped before loading: if the file changes in between, the stamp is the older one
            // and the change can still be noticed.
            read.stamp = EditorDocument::readDiskStamp(path);
            read.file = TextFileIO::load(path);
        }
        if (request.readsBackup)
            read.backup = backups.text(request.id);
    });
    return RestoredBufferReads(std::move(state));
}

std::optional<RestoredBufferReads::Read> RestoredBufferReads::take(const QUuid &id)
{
    if (!m_state)
        return std::nullopt;
    m_state->done.waitForFinished();
    for (qsizetype index = 0; index < m_state->requests.size(); ++index)
        if (m_state->requests.at(index).id == id && !m_state->taken.at(index)) {
            // The result is moved out below, so the mark keeps an emptied one from being handed
            // out again. Two requests with the same id are served in request order.
            m_state->taken[index] = true;
            return std::move(m_state->reads[index]);
        }
    return std::nullopt;
}
