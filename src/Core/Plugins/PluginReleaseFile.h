#pragma once

#include "Core/Plugins/DownloadedPluginArchive.h"
#include "Core/Plugins/PluginCatalogError.h"
#include "Core/Plugins/PluginCatalogRelease.h"
#include "Core/Plugins/Sha256Stream.h"

#include <QFile>

#include <expected>
#include <memory>

// A release's package as it arrives: written into a new private "HalvenorDownload-<UUID>"
// folder and hashed on the way, refused as soon as it grows past the release's size (so a
// wrong or hostile server cannot fill the disk), and handed over only once its size and digest
// are the release's. Whatever is not handed over goes with this object. One thread at a time.
class PluginReleaseFile {
public:
    // The folder and the empty file, or why they could not be made.
    static std::expected<std::unique_ptr<PluginReleaseFile>, PluginCatalogError> create(const PluginCatalogRelease &release);
    ~PluginReleaseFile();
    PluginReleaseFile(const PluginReleaseFile &) = delete;
    PluginReleaseFile &operator=(const PluginReleaseFile &) = delete;

    // Whether a body of `length` bytes may come at all.
    bool admits(qint64 length) const;
    // Writes and hashes; `downloadTooLarge` past the release's size, or the file system's error.
    std::expected<void, PluginCatalogError> append(QByteArrayView bytes);
    // Throws away what came so far (the body of a response that redirected).
    void restart();
    // The package, once exactly the release's size with its digest.
    std::expected<std::shared_ptr<DownloadedPluginArchive>, PluginCatalogError> finish();

private:
    PluginReleaseFile(const PluginCatalogRelease &release, QString root);

    qint64 m_expectedSize;
    QString m_expectedDigest;
    QString m_root;
    QFile m_file;
    Sha256Stream m_digest;
    qint64 m_received = 0;
};
