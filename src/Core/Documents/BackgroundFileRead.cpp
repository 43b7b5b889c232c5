#include "Core/Documents/BackgroundFileRead.h"

#include "Core/TextFiles/TextFileIO.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A pool of their own: a large file's decoding starts threads of its own, and the shared pool
// may be busy with work that waits for the main thread. The application owns it, so that at
// quit it waits for reads still stopping rather than pull their memory away.
QThreadPool *readers()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
    }
    return pool;
}

} // namespace

BackgroundFileRead::BackgroundFileRead(const QString &path, QObject *parent) : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Read>::progressValueChanged, this, [this](int value) {
        m_progress = double(value) / progressSteps;
        emit progressed();
    });
    connect(&m_watcher, &QFutureWatcher<Read>::finished, this, &BackgroundFileRead::finished);
    m_future = QtConcurrent::run(readers(), [path](QPromise<Read> &promise) {
        promise.setProgressRange(0, progressSteps);
        TextFileIO::ReadProgress progress;
        progress.isCancelled = [&promise] { return promise.isCanceled(); };
        progress.advanced = [&promise](qint64 read, qint64 size) {
            promise.setProgressValue(size > 0 ? int(read * progressSteps / size) : progressSteps);
        };
        promise.addResult(FileRead::of(path, progress));
    });
    m_watcher.setFuture(m_future);
}

BackgroundFileRead::~BackgroundFileRead()
{
    m_watcher.disconnect(this);
    m_future.cancel();
}

BackgroundFileRead::Read BackgroundFileRead::take()
{
    Q_ASSERT(!m_taken);
    m_taken = true;
    // Moved out of the future, which keeps no reference to the text.
    return m_future.takeResult();
}
