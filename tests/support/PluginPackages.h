#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <zip.h>

// Plug-in packages written by tests with libzip's own writer (its users link libzip).
namespace PluginPackages {

// One entry: a folder when `path` ends in "/".
struct Entry {
    QByteArray path;
    QByteArray bytes;
    // A UNIX mode for the entry's external attributes (a link's S_IFLNK), or 0 for the default.
    quint32 mode = 0;
};

// A plug-in folder's entries: "<folder>/", its manifest and its main script.
inline QList<Entry> plugin(const QByteArray &folder, const QByteArray &manifest, const QByteArray &script = "")
{
    return {{folder + "/", {}}, {folder + "/manifest.json", manifest}, {folder + "/main.js", script}};
}

// Writes the entries, deflated, to `path`; returns it.
inline QString write(const QString &path, const QList<Entry> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    if (!archive)
        return path;
    for (const Entry &entry : entries) {
        zip_int64_t index = -1;
        if (entry.path.endsWith('/')) {
            index = zip_dir_add(archive, entry.path.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t *source = zip_source_buffer(archive, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
            index = zip_file_add(archive, entry.path.constData(), source, ZIP_FL_ENC_UTF_8);
        }
        EXPECT_GE(index, 0) << entry.path.constData() << ": " << zip_strerror(archive);
        if (entry.mode != 0)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, entry.mode << 16);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

} // namespace PluginPackages
