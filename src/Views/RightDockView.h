#pragma once

#include "Core/Plugins/PluginPanel.h"
#include "Core/Window/SidebarPanel.h"
#include "Platform/NextTurn.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PanelSwitcher;
class QFrame;
class QStackedWidget;
class Workspace;

// The panel column on the trailing side of an editor window: a switcher over the dock's
// panels (the agent, the two command-line agents, plug-ins' right-side panels) and the chosen
// panel's page. The choice lives in `Workspace::rightPanel`; with none chosen the first panel
// is shown, without that being stored. Each panel's page is made on first showing and kept,
// one per panel, so switching back finds it as it was left.
class RightDockView : public QWidget {
    Q_OBJECT

public:
    // Makes the page of a dock panel; none when it has no page of its own (the empty state is
    // shown then). The parts that bring the panels install one for their kind of panel.
    using PageMaker = std::function<QWidget *(Workspace &workspace, const SidebarPanel &panel)>;
    static void setPageMaker(SidebarPanel::Kind kind, PageMaker maker);

    explicit RightDockView(Workspace &workspace, QWidget *parent = nullptr);

    // The panel shown: the chosen one, else the first offered.
    std::optional<SidebarPanel> selection() const;
    // The image and tooltip of a dock panel's segment; a plug-in's panel names its own.
    QString symbol(const SidebarPanel &panel) const;
    QString help(const SidebarPanel &panel) const;

    PanelSwitcher *switcher() const { return m_switcher; }
    QWidget *currentPage() const;

private:
    void refresh();
    QWidget *page(const std::optional<SidebarPanel> &panel);
    // Lets go of the plug-in page shown before `shown`.
    void dropPluginPageOtherThan(const std::optional<SidebarPanel> &shown);
    std::optional<PluginPanel> pluginPanel(const SidebarPanel &panel) const;

    QPointer<Workspace> m_workspace;
    PanelSwitcher *m_switcher;
    QFrame *m_divider;
    QStackedWidget *m_pages;
    QWidget *m_emptyState;
    QHash<QString, QWidget *> m_pagesByID;
    NextTurn m_refresh;
};
