#include "Core/Workspace/WorkspaceWindow.h"

// Out of line, so that the class has one home for its virtual table.
WorkspaceWindow::~WorkspaceWindow() = default;
