#pragma once

#include <QString>

// A plug-in package unpacked into a private temporary folder, which goes with this object.
// Moving hands the folder over; the object moved from removes nothing.
class PreparedPluginArchive {
public:
    PreparedPluginArchive(QString bundlePath, QString temporaryRoot);
    ~PreparedPluginArchive();

    PreparedPluginArchive(PreparedPluginArchive &&other) noexcept;
    PreparedPluginArchive &operator=(PreparedPluginArchive &&other) noexcept;
    PreparedPluginArchive(const PreparedPluginArchive &) = delete;
    PreparedPluginArchive &operator=(const PreparedPluginArchive &) = delete;

    // The unpacked plug-in folder, named as the package names it.
    const QString &bundlePath() const { return m_bundlePath; }
    const QString &temporaryRoot() const { return m_temporaryRoot; }

    // Removes `root` and everything in it; a failure is ignored.
    static void removeRoot(const QString &root);

private:
    QString m_bundlePath;
    QString m_temporaryRoot;
};
