#pragma once

#include "Core/EditorTools/EditorContextTools.h"
#include "Core/EditorTools/WindowTerminal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <expected>

class TerminalSession;
class Workspace;

// The tools through which an agent sees the window's terminals and types into them, as the
// person at the window would. Main thread only.
namespace EditorContextTools {

// The panel's terminals group by group and pane by pane, then the right dock's.
QList<WindowTerminal> terminals(Workspace &workspace);
// The terminal's name, and its instance number after a space when that is above 1.
QString displayName(const TerminalSession &session);
// The terminal a "terminal" argument names: the id of an open one, else its display name,
// exactly or else ignoring case; two or more of one name are ambiguous.
std::expected<TerminalSession *, Failure> resolveTerminal(const QJsonValue &terminal, Workspace &workspace);

std::expected<QJsonObject, Failure> listTerminals(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> readTerminal(const QJsonObject &arguments, Workspace &workspace);
std::expected<QJsonObject, Failure> sendToTerminal(const QJsonObject &arguments, Workspace &workspace);

} // namespace EditorContextTools
