#pragma once

#include "Core/EditorTools/EditorContextTools.h"

#include <QJsonObject>

#include <expected>

class Workspace;

// The tools through which an agent looks at the window's buffers as they are in the editor,
// unsaved edits included: each takes the call's arguments and the window, and answers a JSON
// object or why it could not. Main thread only.
namespace EditorContextTools {

// The tabs open in the window: at most 500 entries, then how many were left out.
inline constexpr qsizetype tabListLimit = 500;

std::expected<QJsonObject, Failure> openTabs(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> activeBuffer(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> selection(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> readLines(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> tailLines(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> findInBuffer(const QJsonObject &arguments, Workspace &workspace);
// The same with the search on a worker: `answer` is called once, on a later turn.
void startFindInBuffer(const QJsonObject &arguments, Workspace &workspace, Answer answer);

} // namespace EditorContextTools
