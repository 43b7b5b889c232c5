#pragma once

#include <QtGlobal>

class EditorDocument;
class QMenu;
class QWidget;
class Workspace;

// The menu of a tab: closing, splitting and moving it between panes, saving, and finding its
// file. Made afresh each time it opens, so its titles and states are those of that moment.
namespace TabContextMenu {

QMenu *build(Workspace &workspace, EditorDocument &document, qsizetype groupIndex, QWidget *parent);

} // namespace TabContextMenu
