#pragma once

#include "Core/Workspace/WorkspaceWindow.h"
#include "Platform/NextTurn.h"

#include <QPointer>

class QWidget;
class Workspace;
class WorkspaceRegistry;

// Binds an editor window to its workspace in the registry: it hands the window over when it is
// made, and tells the registry as the window becomes active, moves, resizes and closes. Its
// close guard sees every close first (the close button, the window manager, Ctrl+W) and only a
// close it lets through reaches the window. The title shows the active document's name before
// the workspace's part: "notes.txt — Halvenor", with the modified mark while it is unsaved.
class WindowAttachment : public WorkspaceWindow {
    Q_OBJECT

public:
    WindowAttachment(QWidget &window, Workspace &workspace, WorkspaceRegistry &registry);

    QObject *platformWindow() const override;
    bool isKey() const override;
    bool isMain() const override;
    QString savedFrame() const override;
    void restoreFrame(const QString &frame) override;
    void setWorkspaceTitle(const QString &title) override;
    void performClose() override;
    void setCloseGuard(WindowCloseGuard *guard) override;

    // The window title for a document's name (none without an active document) and the
    // workspace's title; "[*]" is where Qt draws the modified mark.
    static QString composedTitle(const std::optional<QString> &documentName, const QString &workspaceTitle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool guardClose(QEvent *event);
    void refreshTitle();

    QWidget &m_window;
    QPointer<Workspace> m_workspace;
    QPointer<WindowCloseGuard> m_guard;
    QString m_workspaceTitle;
    NextTurn m_titleRefresh;
    bool m_isForwardingClose = false;
};
