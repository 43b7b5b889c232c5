#pragma once

#include "Core/Plugins/PanelSide.h"
#include "Core/Window/SidebarPanel.h"
#include "Views/Sidebar/PanelSwitcher.h"

#include <QList>
#include <QString>

class PluginPanelView;
class QWidget;
class Workspace;
struct PluginPanel;

// Plug-in panels as pages of a window's side columns: the page for a panel key, told of the
// window's changes that redraw it, and the switcher segments of the plug-ins' panels.
namespace PluginPanelPage {

// The page of the panel `key` ("<plug-in id>/<panel id>") in `workspace`'s window.
PluginPanelView *make(Workspace &workspace, const QString &key, QWidget *parent = nullptr);

// The segment of a plug-in's panel: its own symbol, its title and its plug-in's name.
PanelSwitcher::Segment segment(const PluginPanel &panel);
// The segments of the loaded plug-ins' panels on `side`, in plug-in order.
QList<PanelSwitcher::Segment> segments(const Workspace &workspace, PanelSide side);

} // namespace PluginPanelPage
