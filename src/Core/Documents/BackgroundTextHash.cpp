#include "Core/Documents/BackgroundTextHash.h"

#include "Core/Documents/TextDigest.h"

#include <QtConcurrent/QtConcurrentRun>

BackgroundTextHash::~BackgroundTextHash()
{
    drop();
}

void BackgroundTextHash::start(std::vector<QStringView> pieces)
{
    drop();
    m_future = QtConcurrent::run([pieces = std::move(pieces)] { return TextDigest::of(pieces); });
}

std::optional<quint64> BackgroundTextHash::take()
{
    if (!m_future.isValid())
        return std::nullopt;
    // A hash the pool has not started yet runs here rather than queue behind other work.
    const std::optional<quint64> digest = m_future.result();
    m_future = {};
    return digest;
}

void BackgroundTextHash::drop()
{
    if (m_future.isValid())
        m_future.waitForFinished();
    m_future = {};
}
