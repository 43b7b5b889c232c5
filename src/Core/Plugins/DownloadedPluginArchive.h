#pragma once

#include <QString>

// One verified release package on disk, "release.halvenorplugin.zip" in a private
// "HalvenorDownload-<UUID>" folder of the temporary folder, which goes with this object.
class DownloadedPluginArchive {
public:
    DownloadedPluginArchive(QString path, QString temporaryRoot);
    ~DownloadedPluginArchive();
    DownloadedPluginArchive(const DownloadedPluginArchive &) = delete;
    DownloadedPluginArchive &operator=(const DownloadedPluginArchive &) = delete;

    const QString &path() const { return m_path; }
    const QString &temporaryRoot() const { return m_temporaryRoot; }

private:
    QString m_path;
    QString m_temporaryRoot;
};
