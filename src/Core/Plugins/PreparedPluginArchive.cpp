/*
 * Ties a temporary folder's life to one object. The destructor and move assignment both delete
 * through removeRoot, and an empty root marks an object that owns no folder.
 */
#include "Core/Plugins/PreparedPluginArchive.h"

#include <QFile>

#include <filesystem>
#include <system_error>
#include <utility>

PreparedPluginArchive::PreparedPluginArchive(QString bundlePath, QString temporaryRoot)
    : m_bundlePath(std::move(bundlePath))
    , m_temporaryRoot(std::move(temporaryRoot))
{
}

PreparedPluginArchive::~PreparedPluginArchive()
{
    removeRoot(m_temporaryRoot);
}

// Emptying the source is explicit because a moved-from QString is not promised to be empty, and
// its destructor would then delete the folder.
PreparedPluginArchive::PreparedPluginArchive(PreparedPluginArchive &&other) noexcept
    : m_bundlePath(std::exchange(other.m_bundlePath, {}))
    , m_temporaryRoot(std::exchange(other.m_temporaryRoot, {}))
{
}

PreparedPluginArchive &PreparedPluginArchive::operator=(PreparedPluginArchive &&other) noexcept
{
    if (this != &other) {
        // The old folder goes before its path is overwritten; on self-assignment this would delete
        // the folder still in use.
        removeRoot(m_temporaryRoot);
        m_bundlePath = std::exchange(other.m_bundlePath, {});
        m_temporaryRoot = std::exchange(other.m_temporaryRoot, {});
    }
    return *this;
}

void PreparedPluginArchive::removeRoot(const QString &root)
{
    if (root.isEmpty())
        return;
    // With an error code, remove_all reports file system errors without throwing, which the
    // destructor and the noexcept move need.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(root).toStdString()), ignored);
}
