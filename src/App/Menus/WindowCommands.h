#pragma once

#include "Platform/Command.h"

#include <QKeySequence>
#include <QList>

#include <functional>

class EditorDocument;
class Workspace;

// The pieces the menus' command sets are made of: commands on a window's `Workspace`, the
// target that keys, menus, plug-ins and the editor-tools server hand a window's commands.
namespace WindowCommands {

using Perform = std::function<void(Workspace &)>;
using Rule = std::function<bool(const Workspace &)>;

// Command `id` on a workspace, its title translated in `context`, the context its menu's
// texts are translated in.
Command make(const char *context, const char *id, const char *title, QList<QKeySequence> keys, Perform perform,
             Rule isEnabled = {});

// Holds while the workspace has an active document, and `holds` holds for it where given.
Rule whenActiveDocument(std::function<bool(const EditorDocument &)> holds = {});

// Performs `perform` on the active document; nothing without one.
Perform onActiveDocument(std::function<void(Workspace &, EditorDocument &)> perform);

} // namespace WindowCommands
