/*
 * Turns workspace files into folder lists and back. Reading goes from bytes through the JSON5
 * parser and the decoder to folders, which are resolved against the directory that holds the file.
 * Writing starts from the parsed root of an existing file or from a fresh object, sets a new
 * folder list in it and prints the result. Both directions load a file through the same helper and
 * so share its size limit and error messages.
 */
#include "Core/Folders/WorkspaceFileFormat.h"

#include "Core/Find/PathKey.h"
#include "Core/TextFiles/TextFileIO.h"
#include "Platform/Json5.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace WorkspaceFileFormat {

namespace {

// Only a bare "~" or a leading "~/" is expanded; a form such as "~ann/src" comes back unchanged.
// With the home folder "/home/me", "~/src" gives "/home/me/src", because the slice drops the tilde
// and keeps the slash.
QString expandingTilde(const QString &path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.sliced(1);
    return path;
}

// The local path an entry names, or none.
std::optional<QString> entryPath(const VSCodeWorkspaceFile::Folder &entry, const QString &baseDirectory)
{
    // A "path" wins over a "uri", and an empty one counts as absent. The tilde must be expanded
    // before the test for an absolute path, or "~/src" would be joined to the base. "../lib" in
    // "/home/me/app" becomes "/home/me/lib".
    if (entry.path && !entry.path->isEmpty()) {
        const QString path = expandingTilde(*entry.path);
        return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QString(baseDirectory + u'/' + path));
    }
    if (!entry.uri)
        return std::nullopt;
    const QUrl uri(*entry.uri, QUrl::StrictMode);
    // A file URL of another host is not on this computer.
    const bool local = uri.isValid() && uri.scheme() == u"file" && (uri.host().isEmpty() || uri.host() == u"localhost");
    if (!local || uri.path().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(uri.path(QUrl::FullyDecoded));
}

// The folder goes out as a relative "path" even if it was read from a "uri".
Json5Value folderObject(const WorkspaceFolder &folder, const QString &baseDirectory)
{
    Json5Value::Object members;
    if (folder.name && !folder.name->isEmpty())
        members.push_back({QStringLiteral("name"), Json5Value(*folder.name)});
    const QString path = folder.url.isLocalFile() ? folder.url.toLocalFile() : folder.url.path();
    members.push_back({QStringLiteral("path"), Json5Value(relativePath(path, baseDirectory))});
    return Json5Value(std::move(members));
}

Json5Value enabledRules(const QStringList &patterns)
{
    QStringList sorted = patterns;
    std::sort(sorted.begin(), sorted.end());
    Json5Value::Object rules;
    for (const QString &pattern : std::as_const(sorted))
        rules.push_back({pattern, Json5Value(true)});
    return Json5Value(std::move(rules));
}

// The root is an object even with nothing in it, which the later insertion of "folders" needs. The
// dotted names are single keys, not nested objects.
Json5Value newRoot(const Contents &contents)
{
    Json5Value::Object settings;
    if (!contents.fileExclusions.isEmpty())
        settings.push_back({QStringLiteral("files.exclude"), enabledRules(contents.fileExclusions)});
    if (!contents.searchExclusions.isEmpty())
        settings.push_back({QStringLiteral("search.exclude"), enabledRules(contents.searchExclusions)});
    Json5Value::Object root;
    if (!settings.empty())
        root.push_back({QStringLiteral("settings"), Json5Value(std::move(settings))});
    return Json5Value(std::move(root));
}

// A workspace file is a few kilobytes; a huge one is refused before it fills memory.
constexpr qint64 largestFile = 64 * 1024 * 1024;

std::expected<Json5Value, WorkspaceFileError> parsed(const QString &path)
{
    if (QFileInfo(path).size() > largestFile)
        return std::unexpected(WorkspaceFileError{QStringLiteral("The workspace file is larger than 64 MB.")});
    const auto bytes = TextFileIO::readContents(path);
    if (!bytes)
        return std::unexpected(WorkspaceFileError{bytes.error().message});
    auto root = Json5::parse(*bytes);
    if (!root)
        return std::unexpected(WorkspaceFileError{root.error().message});
    return std::move(*root);
}

std::expected<Json5Value, WorkspaceFileError> preservedRoot(const QString &path)
{
    auto root = parsed(path);
    if (!root)
        return std::unexpected(root.error());
    // JSON5 also allows an array or a plain value at the top, and neither can take the "folders"
    // member that data() sets.
    if (!root->object())
        return std::unexpected(WorkspaceFileError{QStringLiteral("The workspace file doesn’t hold an object.")});
    return std::move(*root);
}

// The leading "/" gives both lists a shared first element, so relativePath() can start its count
// of common parts at 1. "/a//b/" gives "/", "a", "b".
QStringList components(const QString &path)
{
    return QStringList{QStringLiteral("/")} + QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
}

} // namespace

std::expected<OpenedVSCodeWorkspace, WorkspaceFileError> read(const QUrl &file)
{
    const QString path = file.toLocalFile();
    const auto root = parsed(path);
    if (!root)
        return std::unexpected(root.error());
    const auto decoded = VSCodeWorkspaceFile::fromJson(*root);
    if (!decoded)
        return std::unexpected(decoded.error());
    const std::optional<VSCodeWorkspaceFile::Settings> &settings = decoded->settings;
    return OpenedVSCodeWorkspace{
        workspaceName(path),
        resolvedFolders(decoded->folders, QFileInfo(path).absolutePath()),
        VSCodeWorkspaceFile::Settings::filePatterns(settings ? settings->filesExclude : std::nullopt),
        VSCodeWorkspaceFile::Settings::filePatterns(settings ? settings->searchExclude : std::nullopt),
    };
}

QList<WorkspaceFolder> resolvedFolders(const QList<VSCodeWorkspaceFile::Folder> &entries, const QString &baseDirectory)
{
    QList<WorkspaceFolder> folders;
    QSet<QString> taken;
    for (const VSCodeWorkspaceFile::Folder &entry : entries) {
        const std::optional<QString> path = entryPath(entry, baseDirectory);
        if (!path || !QFileInfo(*path).isDir())
            continue;
        // The canonical path serves only to find duplicates, such as a link and its target. The
        // result keeps the cleaned path of the first entry, along with that entry's name.
        const QString canonical = PathKey::canonicalPath(*path);
        if (taken.contains(canonical))
            continue;
        taken.insert(canonical);
        folders << WorkspaceFolder{QUrl::fromLocalFile(*path), entry.name};
    }
    return folders;
}

std::expected<QByteArray, WorkspaceFileError> data(const Contents &contents, const QString &baseDirectory,
                                                   const std::optional<QString> &preserving)
{
    Json5Value root;
    // A path where no file exists yet is handled like no path at all, so a first save builds a new
    // root.
    if (preserving && QFileInfo::exists(*preserving)) {
        auto preserved = preservedRoot(*preserving);
        if (!preserved)
            return std::unexpected(preserved.error());
        root = std::move(*preserved);
    } else {
        root = newRoot(contents);
    }
    Json5Value::Array folders;
    for (const WorkspaceFolder &folder : contents.folders)
        folders.push_back(folderObject(folder, baseDirectory));
    // A new "folders" goes first, where VS Code puts it; a kept one stays where it stands.
    root.setMember(QStringLiteral("folders"), Json5Value(std::move(folders)), 0);
    auto bytes = Json5::writePretty(root);
    if (!bytes)
        return std::unexpected(WorkspaceFileError{bytes.error().message});
    return std::move(*bytes);
}

QString relativePath(const QString &folder, const QString &baseDirectory)
{
    const QStringList target = components(folder);
    const QStringList base = components(baseDirectory);
    qsizetype common = 1;
    // Compares whole components as text, case included. From "/home/me/app/ws" to "/home/me/lib"
    // three parts match, two are left in the base and one in the target, which gives "../../lib".
    while (common < target.size() && common < base.size() && target[common] == base[common])
        ++common;
    QStringList steps;
    for (qsizetype i = common; i < base.size(); ++i)
        steps << QStringLiteral("..");
    steps += target.mid(common);
    return steps.isEmpty() ? QStringLiteral(".") : steps.join(u'/');
}

QString workspaceName(const QString &file)
{
    // Only the last extension goes: "app.v2.code-workspace" gives "app.v2". A file called just
    // ".code-workspace" has an empty base name, so its full name is used.
    const QFileInfo info(file);
    const QString name = info.completeBaseName();
    return name.isEmpty() ? info.fileName() : name;
}

} // namespace WorkspaceFileFormat
