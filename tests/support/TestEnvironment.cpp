#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

namespace {
QString processRootPath;
}

namespace TestEnvironment {

QString processRoot()
{
    return processRootPath;
}

void setProcessRoot(const QString &path)
{
    processRootPath = path;
}

void redirectUserFolders(const QString &root)
{
    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"TMPDIR", "tmp"},
    };
    for (const auto &entry : folders) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(entry.folder);
        QDir().mkpath(path);
        qputenv(entry.variable, QFile::encodeName(path));
    }
    // The runtime folder must be private, or Qt and our sockets refuse it.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace TestEnvironment
