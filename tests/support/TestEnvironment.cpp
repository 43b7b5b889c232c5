/*
 * Holds the process's root path and sets the environment variables that decide where code under
 * test finds its folders, fonts, locale and time zone. The environment belongs to the whole
 * process, so each redirect replaces the one before.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <ctime>

namespace {
// Kept here because TMPDIR, and with it Qt's temporary path, moves with each redirect.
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
    // Folders are relative to the root: with "/t/a", XDG_DATA_HOME becomes
    // "/t/a/home/.local/share".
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

void useFixedDesktop(const QString &fontconfigFile)
{
    qputenv("FONTCONFIG_FILE", QFile::encodeName(fontconfigFile));
    // C.UTF-8 is on every Debian machine; LANGUAGE would still pick translations.
    qputenv("LC_ALL", "C.UTF-8");
    // LC_ALL already overrides LANG; this serves code that reads LANG itself.
    qputenv("LANG", "C.UTF-8");
    qunsetenv("LANGUAGE");
    qputenv("TZ", "UTC");
    // Makes the C library take up the new TZ at once.
    tzset();
    for (const char *variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_STYLE_OVERRIDE",
                                 "QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        qunsetenv(variable);
}

} // namespace TestEnvironment
