#pragma once

#include "Core/EditorTools/EditorContextToolsFailure.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <optional>

class EditorDocument;
class Workspace;

// How the buffer tools name the window's open buffers: a "tab" argument resolved to one buffer,
// the identity every answer about a buffer carries, and a path resolved to a file to open.
// Main thread only.
namespace EditorContextTools {

// The buffer a "tab" argument names: an id from open_tabs, a file path (absolute, "~",
// "~user" or relative to a workspace folder), or a tab's name; without a usable text, the
// front tab.
std::expected<EditorDocument *, Failure> resolve(const QJsonValue &tab, Workspace &workspace);
// The same with the "tab" argument of `arguments`.
std::expected<EditorDocument *, Failure> resolveTab(const QJsonObject &arguments, Workspace &workspace);

// An id as agents write it: the bare 8-4-4-4-12 form, in either case; none for anything else.
std::optional<QUuid> idFromText(const QString &text);
// An id as agents are shown it: upper case, without braces.
QString idText(const QUuid &id);

// {"id": upper-case UUID, "name": display name, "path": file path, only with a file}.
QJsonObject identity(const EditorDocument &document);

// An agent may change the buffer: it is neither read-only, still loading, nor a generated view.
bool isEditableByAgents(const EditorDocument &document);

// Where a path an agent gave may lie: itself with a leading "~" or "~user" expanded, then,
// for a relative path, beside each workspace folder in order.
QStringList pathCandidates(const QString &path, const Workspace &workspace);
// The first candidate of `path` that exists (a file or a folder), or none.
std::optional<QUrl> resolveFile(const QString &path, const Workspace &workspace);

} // namespace EditorContextTools
