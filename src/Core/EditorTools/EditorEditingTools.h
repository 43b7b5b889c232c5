#pragma once

#include "Core/EditorTools/EditorContextToolsFailure.h"

#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

class Workspace;

// The tools through which an agent changes what the window shows or holds: opening a file,
// bringing a tab to the front, replacing and inserting lines. Every edit lands in the buffer,
// never on disk, as one undo step named "Claude Edit", and every argument is checked before
// anything changes. Main thread only.
namespace EditorContextTools {

// The undo action name of every edit an agent makes.
QString agentEditActionName();

std::expected<QJsonObject, Failure> openFile(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> switchTab(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> replaceLines(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> insertLines(const QJsonObject &arguments, Workspace &workspace);

// `replacement` with a "\n" added when `replaced` ends with one and `replacement` is neither
// empty nor ends with one: whole lines replaced by a text without a final break stay lines.
QString matchingTrailingNewline(QStringView replaced, const QString &replacement);

// The unified diff (2 lines of context, hunks only) of what the edit tool `tool` (with or
// without the "mcp__halvenor__" prefix) would do with `input` now; none for another tool, for
// arguments the tool would refuse, and for an edit that changes no line.
std::optional<QString> proposedPatch(const QString &tool, const QJsonObject &input, Workspace &workspace);

} // namespace EditorContextTools
