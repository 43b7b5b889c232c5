#include "Core/Find/PathKey.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <memory>

namespace {

// "." and ".." removed by text alone, ".." above the root staying at the root.
QString withoutDotComponents(const QString &absolutePath)
{
    QStringList components;
    for (const QString &component : absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(component);
    }
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

// The real path of `path` when all of it exists, else nothing.
QString realPath(const QString &path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(QFile::encodeName(path).constData(), nullptr), &std::free);
    return resolved ? QFile::decodeName(resolved.get()) : QString();
}

// Resolves the longest leading part of `absolutePath` that exists and keeps the rest as
// written, so a file about to be created under a linked folder gets the same spelling as its
// siblings that already exist.
QString resolvingSymlinks(const QString &absolutePath)
{
    QString existing = absolutePath;
    QString missing;
    for (;;) {
        const QString resolved = realPath(existing);
        if (!resolved.isNull())
            return withoutDotComponents(resolved + QLatin1Char('/') + missing);
        while (existing.size() > 1 && existing.endsWith(QLatin1Char('/')))
            existing.chop(1);
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || existing.size() <= 1)
            return withoutDotComponents(absolutePath); // not even the root resolves
        missing = existing.mid(slash + 1) + QLatin1Char('/') + missing;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

QString withoutPrivatePrefix(const QString &path)
{
    // Whole components only: "/private/variable" is a folder of its own and keeps its name.
    static constexpr qsizetype privateLength = 8; // "/private"
    for (const char *prefix : {"/private/var", "/private/tmp", "/private/etc"}) {
        const QLatin1StringView folder(prefix);
        if (path.startsWith(folder) && (path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/')))
            return path.mid(privateLength);
    }
    return path;
}

} // namespace

namespace PathKey {

QString canonicalPath(const QUrl &url)
{
    return canonicalPath(url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded));
}

QString canonicalPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString absolutePath = QDir::isAbsolutePath(path)
        ? path
        : QDir::currentPath() + QLatin1Char('/') + path;
    return withoutPrivatePrefix(resolvingSymlinks(absolutePath));
}

} // namespace PathKey
