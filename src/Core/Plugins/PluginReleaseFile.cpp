/*
 * Receives a plug-in package into a folder of its own and hands it over only after checking it.
 * The owner calls create, then append for each piece of the body, then finish; restart goes back
 * to an empty file in between. File, byte count and digest advance together in append, and finish
 * compares the last two with the release. Until a successful finish gives the folder away, the
 * destructor removes it.
 */
#include "Core/Plugins/PluginReleaseFile.h"

#include "Core/Plugins/PreparedPluginArchive.h"
#include "Platform/AppPaths.h"

#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>

namespace {

PluginCatalogError releaseFileFailure(const QString &what)
{
    return PluginCatalogError::of(PluginCatalogError::Kind::fileSystem, what);
}

PluginCatalogError tooLarge()
{
    return PluginCatalogError::of(PluginCatalogError::Kind::downloadTooLarge);
}

} // namespace

std::expected<std::unique_ptr<PluginReleaseFile>, PluginCatalogError> PluginReleaseFile::create(const PluginCatalogRelease &release)
{
    const QString root = AppPaths::temporary() + u"/HalvenorDownload-"_qs
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // mkdir fails when the name exists already, so the folder is a new one, and mode 0700 lets
    // only its owner in.
    if (::mkdir(QFile::encodeName(root).constData(), 0700) != 0)
        return std::unexpected(releaseFileFailure(QStringLiteral("Could not make a folder for the download: %1.")
                                                      .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // From here the object owns the folder: if opening the file fails, its destructor removes what
    // mkdir made.
    std::unique_ptr<PluginReleaseFile> file(new PluginReleaseFile(release, root));
    if (!file->m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::unexpected(releaseFileFailure(QStringLiteral("Could not write the download: %1.").arg(file->m_file.errorString())));
    return file;
}

PluginReleaseFile::PluginReleaseFile(const PluginCatalogRelease &release, QString root)
    : m_expectedSize(release.sizeBytes),
      m_expectedDigest(release.sha256),
      m_root(std::move(root)),
      m_file(m_root + u"/release.halvenorplugin.zip"_qs)
{
}

PluginReleaseFile::~PluginReleaseFile()
{
    m_file.close();
    if (!m_root.isEmpty())
        PreparedPluginArchive::removeRoot(m_root);
}

bool PluginReleaseFile::admits(qint64 length) const
{
    return length <= std::min(m_expectedSize, PluginCatalogRelease::largestSize);
}

std::expected<void, PluginCatalogError> PluginReleaseFile::append(QByteArrayView bytes)
{
    // Counted before the check, so a piece that crosses the limit is not written: for a release of
    // 1000 bytes with 990 received, a piece of 20 makes 1010 and is refused.
    m_received += bytes.size();
    if (!admits(m_received))
        return std::unexpected(tooLarge());
    if (m_file.write(bytes.data(), bytes.size()) != bytes.size())
        return std::unexpected(releaseFileFailure(QStringLiteral("Could not write the download: %1.").arg(m_file.errorString())));
    m_digest.add(bytes);
    return {};
}

void PluginReleaseFile::restart()
{
    m_file.resize(0);
    m_file.seek(0);
    m_digest.restart();
    m_received = 0;
}

std::expected<std::shared_ptr<DownloadedPluginArchive>, PluginCatalogError> PluginReleaseFile::finish()
{
    if (m_received != m_expectedSize)
        return std::unexpected(tooLarge());
    if (m_digest.finish() != m_expectedDigest)
        return std::unexpected(PluginCatalogError::of(PluginCatalogError::Kind::checksumMismatch));
    // The result of the flush is kept, because closing may reset the file's error.
    const bool flushed = m_file.flush();
    m_file.close();
    if (!flushed || m_file.error() != QFileDevice::NoError)
        return std::unexpected(releaseFileFailure(QStringLiteral("Could not write the download: %1.").arg(m_file.errorString())));
    // Emptying m_root passes the folder on to the archive; the destructor then leaves it alone.
    return std::make_shared<DownloadedPluginArchive>(m_file.fileName(), std::exchange(m_root, QString()));
}
