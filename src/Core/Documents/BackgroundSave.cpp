#include "Core/Documents/BackgroundSave.h"

#include "Core/TextFiles/TextFileIO.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <system_error>
#include <thread>

namespace {

// One thread, so that saves reach the disk in the order they began. The application owns it,
// so that at quit it waits for a write still running rather than end it halfway.
QThreadPool *writers()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return pool;
}

std::optional<TextDigest::Blocks> digestsOf(QStringView text)
{
    return TextDigest::blocksOf({&text, 1});
}

} // namespace

BackgroundSave::BackgroundSave(QString text, QString path, TextEncoding encoding, LineEnding lineEnding, QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &BackgroundSave::finished);
    m_future = QtConcurrent::run(writers(), [text = std::move(text), path = std::move(path), encoding = std::move(encoding),
                                             lineEnding] { return write(text, path, encoding, lineEnding); });
    m_watcher.setFuture(m_future);
}

BackgroundSave::~BackgroundSave()
{
    m_watcher.disconnect(this);
}

BackgroundSave::Outcome BackgroundSave::take()
{
    return m_future.takeResult();
}

BackgroundSave::Outcome BackgroundSave::write(QStringView text, const QString &path, const TextEncoding &encoding,
                                              LineEnding lineEnding)
{
    // The digests are made on a thread of their own while the write encodes and then waits for
    // the disk, so the save takes as long as the longer of the two rather than both.
    std::optional<TextDigest::Blocks> blocks;
    std::thread hashing;
    try {
        hashing = std::thread([&blocks, text] { blocks = digestsOf(text); });
    } catch (const std::system_error &) {
    }
    Outcome outcome{TextFileIO::save(text, path, encoding, lineEnding), std::nullopt};
    if (hashing.joinable())
        hashing.join();
    else
        blocks = digestsOf(text);
    outcome.blocks = std::move(blocks);
    return outcome;
}
