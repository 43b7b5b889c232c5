/*
 * Ties a package's temporary folder to an object's lifetime: the destructor hands the folder to
 * PreparedPluginArchive::removeRoot().
 */
#include "Core/Plugins/DownloadedPluginArchive.h"

#include "Core/Plugins/PreparedPluginArchive.h"

DownloadedPluginArchive::DownloadedPluginArchive(QString path, QString temporaryRoot)
    : m_path(std::move(path)), m_temporaryRoot(std::move(temporaryRoot))
{
}

DownloadedPluginArchive::~DownloadedPluginArchive()
{
    PreparedPluginArchive::removeRoot(m_temporaryRoot);
}
