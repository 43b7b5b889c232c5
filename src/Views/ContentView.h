#pragma once

#include "Platform/NextTurn.h"
#include "Views/SidePanelResizeHandle.h"
#include "Views/StatusBar/StatusBarStyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PluginLoadNoticeView;
class SidebarView;
class StatusBarView;
class TextPromptPresenter;
class Workspace;

// The content of an editor window: the sidebar with its resize handle, the editor area, the
// right dock, the terminal panel (between the side panels or under all of them, as the
// preference says), the status bar, and the presenter of the floating find dialog. Every size
// and visibility comes from the window's WindowChrome, so a change made anywhere shows at once
// and survives relaunching; the handles write the sizes back. When the application becomes
// active again, the window checks its documents against the disk; when the find dialog is
// switched off while it shows a search of the folders, the sidebar takes over its results.
class ContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize smallestSize{760, 480};
    static constexpr int statusBarHeight = StatusBarStyle::height;

    explicit ContentView(Workspace &workspace, QWidget *parent = nullptr);
    ~ContentView() override;

    QWidget *sidebar() const { return m_sidebar; }
    QWidget *editorArea() const { return m_editorArea; }
    QWidget *rightDock() const { return m_rightDock; }
    QWidget *terminalPanel() const { return m_terminal; }
    StatusBarView *statusBar() const { return m_statusBar; }
    PluginLoadNoticeView *pluginLoadNotice() const { return m_pluginLoadNotice; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A side panel's column: `view` (kept in `panel`) with its resize handle on the inner edge.
    QWidget *makeSidePanel(const QString &name, QWidget *&panel, QWidget *view, PanelResizeHandle::Edge edge,
                           SidePanelResizeHandle::Range range, std::function<double()> width,
                           std::function<void(double)> setWidth);
    // The sidebar's column; the view inside it comes with its first showing.
    QWidget *makeSidebar();
    void makeSidebarViewOnce();
    QWidget *makeRightDock();
    QWidget *makeTerminalPanel();
    void relayout();
    // The find dialog was switched off.
    void showInFilesResultsInSidebar();
    void applySizes();
    // The height the terminal panel shares with the content above it.
    int terminalColumnHeight() const;

    QPointer<Workspace> m_workspace;
    std::unique_ptr<TextPromptPresenter> m_prompts;
    // Set while the columns around them are made, so declared before those.
    QWidget *m_sidebarPanel = nullptr;
    QWidget *m_rightDockPanel = nullptr;
    SidebarView *m_sidebarView = nullptr;
    QWidget *m_sidebar;
    QWidget *m_editorArea;
    QWidget *m_rightDock;
    QWidget *m_terminal;
    QWidget *m_statusDivider;
    StatusBarView *m_statusBar;
    PluginLoadNoticeView *m_pluginLoadNotice;
    NextTurn m_relayout;
};
