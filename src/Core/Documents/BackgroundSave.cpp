#include "Core/Documents/BackgroundSave.h"

#include "Core/TextFiles/TextFileIO.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>


namespace {

// A pool that the application owns, so that at quit it waits for its work rather than end a
// write halfway.
QThreadPool *ownedPool(QPointer<QThreadPool> &pool, int threads)
{
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(threads);
    }
    return pool;
}

// Encoding starts at once, whatever is being written: the text's owner may be waiting for it.
QThreadPool *encoders()
{
    static QPointer<QThreadPool> pool;
    return ownedPool(pool, 2);
}

// One thread, so that saves reach the disk in the order they began.
QThreadPool *writers()
{
    static QPointer<QThreadPool> pool;
    return ownedPool(pool, 1);
}

} // namespace

BackgroundSave::BackgroundSave(QStringView text, QString path, TextEncoding encoding, LineEnding lineEnding, QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &BackgroundSave::finished);
    m_read = QtConcurrent::run(encoders(), [text, path, encoding = std::move(encoding), lineEnding] {
        return encodeAndHash(text, path, encoding, lineEnding);
    });
    // Queued now, so that the writes keep the order of the saves whichever encoding ends first.
    m_future = QtConcurrent::run(writers(), [read = m_read, path = std::move(path)] { return writeEncoded(read.result(), path); });
    m_watcher.setFuture(m_future);
}

BackgroundSave::~BackgroundSave()
{
    m_watcher.disconnect(this);
    waitUntilTextRead();
}

BackgroundSave::Outcome BackgroundSave::take()
{
    return m_future.takeResult();
}

BackgroundSave::Encoded BackgroundSave::encodeAndHash(QStringView text, const QString &path,
                                                      const TextEncoding &encoding, LineEnding lineEnding)
{
    // One after the other, each in parts side by side: the text's owner may be waiting for both.
    std::expected<std::vector<QByteArray>, TextFileError> bytes = TextFileIO::encode(text, path, encoding, lineEnding);
    return {std::move(bytes), TextDigest::blocksOf(text)};
}

BackgroundSave::Outcome BackgroundSave::writeEncoded(Encoded encoded, const QString &path)
{
    if (!encoded.bytes)
        return {std::unexpected(encoded.bytes.error()), std::nullopt};
    return {TextFileIO::write(*encoded.bytes, path), std::move(encoded.blocks)};
}

BackgroundSave::Outcome BackgroundSave::write(QStringView text, const QString &path, const TextEncoding &encoding,
                                              LineEnding lineEnding)
{
    return writeEncoded(encodeAndHash(text, path, encoding, lineEnding), path);
}
