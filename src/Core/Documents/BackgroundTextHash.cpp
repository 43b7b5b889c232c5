#include "Core/Documents/BackgroundTextHash.h"

#include <QtConcurrent/QtConcurrentRun>

BackgroundTextHash::~BackgroundTextHash()
{
    drop();
}

void BackgroundTextHash::start(std::vector<QStringView> pieces)
{
    drop();
    m_future = QtConcurrent::run([pieces = std::move(pieces)] { return TextDigest::blocksOf(pieces); });
}

std::optional<TextDigest::Blocks> BackgroundTextHash::take()
{
    if (!m_future.isValid())
        return std::nullopt;
    // A hash the pool has not started yet runs here rather than queue behind other work.
    std::optional<TextDigest::Blocks> blocks = m_future.result();
    m_future = {};
    return blocks;
}

void BackgroundTextHash::drop()
{
    if (m_future.isValid())
        m_future.waitForFinished();
    m_future = {};
}
