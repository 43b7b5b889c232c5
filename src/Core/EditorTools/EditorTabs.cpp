/*
 * Turns what an agent writes for a buffer or a file into the window's documents and paths, and
 * documents back into the identity that answers carry. resolve tries the text as an id, then as a
 * path, then as a name, and stops at the first step that finds a document; the name step reports
 * when nothing or more than one tab fits. pathCandidates serves both the search among open tabs
 * and resolveFile, so a path means the same places in each. No state is kept between calls.
 */
#include "Core/EditorTools/EditorTabs.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Find/PathKey.h"
#include "Core/Workspace/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <pwd.h>

namespace {

// `path` with a leading "~" (the home folder) or "~user" (that user's) expanded; unchanged
// when it has neither or the user is unknown.
QString tildeExpanded(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    // In "~ann/src" the slash is at 4, so user is "ann" and rest is "/src". Without a slash, the
    // length -1 makes mid() take everything after the tilde.
    const qsizetype slash = path.indexOf(u'/');
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    // The entry lies in static storage that a later call may overwrite, so the folder is copied
    // into a QString before returning.
    const passwd *entry = getpwnam(user.toLocal8Bit().constData());
    if (!entry || !entry->pw_dir)
        return path;
    return QString::fromLocal8Bit(entry->pw_dir) + rest;
}

// Without a slash lastIndexOf gives -1, and mid(0) returns the whole text.
QString lastPathComponent(const QString &text)
{
    return text.mid(text.lastIndexOf(u'/') + 1);
}

std::optional<QString> filePath(const EditorDocument &document)
{
    if (!document.url())
        return std::nullopt;
    return document.url()->toLocalFile();
}

EditorDocument *documentWithId(const Workspace &workspace, const QString &text)
{
    const std::optional<QUuid> id = EditorContextTools::idFromText(text);
    if (!id)
        return nullptr;
    for (EditorDocument *document : workspace.documents())
        if (document->id() == *id)
            return document;
    return nullptr;
}

// Both sides are compared in canonical form. If several candidates are open, the order of the tabs
// decides, not that of the candidates. Documents without a URL are passed over.
EditorDocument *documentAtPath(const Workspace &workspace, const QString &text)
{
    QSet<QString> wanted;
    for (const QString &candidate : EditorContextTools::pathCandidates(text, workspace))
        wanted.insert(PathKey::canonicalPath(candidate));
    for (EditorDocument *document : workspace.documents())
        if (document->url() && wanted.contains(PathKey::canonicalPath(*document->url())))
            return document;
    return nullptr;
}

// Names compare as text, so a name typed precomposed finds one written with combining marks.
std::expected<EditorDocument *, EditorContextTools::Failure> documentNamed(const Workspace &workspace,
                                                                           const QString &text)
{
    // Only the last component counts, so "old/main.cpp" finds a tab named main.cpp even when no
    // open file lies at that path.
    const QString name = lastPathComponent(text).normalized(QString::NormalizationForm_C);
    QList<EditorDocument *> named;
    for (EditorDocument *document : workspace.documents())
        if (document->displayName().normalized(QString::NormalizationForm_C) == name)
            named.append(document);
    if (named.isEmpty())
        return std::unexpected(EditorContextTools::Failure::noSuchTab(text));
    if (named.size() == 1)
        return named.first();
    // The names are equal here, so the failure lists file paths to choose from; a tab without a
    // file can offer only its name.
    QStringList labels;
    for (const EditorDocument *document : named)
        labels.append(filePath(*document).value_or(document->displayName()));
    return std::unexpected(EditorContextTools::Failure::ambiguousTab(text, labels));
}

} // namespace

namespace EditorContextTools {

std::optional<QUuid> idFromText(const QString &text)
{
    // QUuid also takes braces and other spellings.
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::expected<EditorDocument *, Failure> resolve(const QJsonValue &tab, Workspace &workspace)
{
    const QString text = tab.isString() ? tab.toString().trimmed() : QString();
    if (text.isEmpty()) {
        if (EditorDocument *front = workspace.activeDocument())
            return front;
        return std::unexpected(Failure::noActiveTab());
    }
    // Text in the form of an id that fits no open document is not refused yet but goes on as a
    // path and then as a name.
    if (EditorDocument *document = documentWithId(workspace, text))
        return document;
    if (EditorDocument *document = documentAtPath(workspace, text))
        return document;
    return documentNamed(workspace, text);
}

std::expected<EditorDocument *, Failure> resolveTab(const QJsonObject &arguments, Workspace &workspace)
{
    return resolve(arguments.value(QStringLiteral("tab")), workspace);
}

QJsonObject identity(const EditorDocument &document)
{
    QJsonObject result{
        {QStringLiteral("id"), idText(document.id())},
        {QStringLiteral("name"), document.displayName()},
    };
    if (const std::optional<QString> path = filePath(document))
        result.insert(QStringLiteral("path"), *path);
    return result;
}

bool isEditableByAgents(const EditorDocument &document)
{
    return document.isEditable() && !document.origin().isVirtual();
}

QStringList pathCandidates(const QString &path, const Workspace &workspace)
{
    // With a folder /work, "src/a.cpp" gives "src/a.cpp" and then "/work/src/a.cpp". A path with a
    // leading tilde does not start with a slash, so it is also tried under each folder, with the
    // tilde as written.
    QStringList candidates{tildeExpanded(path)};
    if (path.startsWith(u'/'))
        return candidates;
    for (const WorkspaceFolder &folder : workspace.folders().workspaceFolders())
        candidates.append(folder.url.toLocalFile() + u'/' + path);
    return candidates;
}

std::optional<QUrl> resolveFile(const QString &path, const Workspace &workspace)
{
    // The first hit wins, so when two workspace folders hold the same relative path, the earlier
    // folder is used.
    for (const QString &candidate : pathCandidates(path, workspace))
        if (QFileInfo::exists(candidate))
            return QUrl::fromLocalFile(QFileInfo(candidate).absoluteFilePath());
    return std::nullopt;
}

} // namespace EditorContextTools
