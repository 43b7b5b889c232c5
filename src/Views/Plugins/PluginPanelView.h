#pragma once

#include "Core/Plugins/PanelNode.h"
#include "Views/Plugins/PanelNodeActions.h"
#include "Platform/NextTurn.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class PanelNodeList;
class PluginManager;
class QLabel;
class QScrollArea;
class QToolButton;

// One side panel a plug-in registered, in the sidebar or the right dock: a header with the
// panel's title, its plug-in's name and a button that draws it again, and under it the blocks
// the plug-in's render function returned. Clicks and field edits go back to the plug-in
// through the window's plug-in manager; a chosen item the plug-in does not handle opens as a
// file. It draws again when shown, on the window's changes its host reports, when anything
// asks the panels to redraw, after each submit and, when the panel follows the caret, on
// caret moves; never twice at once, and never while hidden (showing draws).
class PluginPanelView : public QWidget {
    Q_OBJECT

public:
    // What the panel needs of its window beside the plug-ins.
    struct Host {
        // The window's first folder, or none.
        std::function<std::optional<QString>()> folderRoot;
        // Opens an existing file or folder.
        std::function<void(const QString &path)> open;
        // A warning alert.
        std::function<void(const QString &message)> presentError;
    };

    PluginPanelView(PluginManager &plugins, const QString &panelID, Host host, QWidget *parent = nullptr);
    ~PluginPanelView() override;

    const QString &panelID() const { return m_panelID; }
    const std::vector<PanelNode> &nodes() const { return m_nodes; }
    bool isRefreshing() const { return m_isRefreshing; }
    // Renders the panel again now; a request during a render is dropped.
    void refresh();
    // Renders on the next turn, when shown.
    void requestRefresh();
    // How many renders ran (for watching them).
    int renderCount() const { return m_renderCount; }

    // Routing of what the node views report.
    void selected(const QString &id);
    void open(const QString &path);
    void submitted(const QString &fieldID, const QString &value);
    void changed(const QString &fieldID, const QString &value);
    bool isCollapsed(const PanelSection &section) const;

    QLabel *titleLabel() const { return m_title; }
    QLabel *pluginLabel() const { return m_pluginName; }
    QToolButton *refreshButton() const { return m_refreshButton; }
    QScrollArea *scrollArea() const { return m_scroll; }
    PanelNodeList *nodeList() const { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void toggle(const PanelSection &section);
    void logFailure(const QString &failure);
    void caretMoved();
    void showHeader(const QString &title, const QString &pluginName);

    QPointer<PluginManager> m_plugins;
    QString m_panelID;
    Host m_host;
    std::vector<PanelNode> m_nodes;
    bool m_isRefreshing = false;
    QHash<QString, bool> m_sectionOverrides;
    PanelNodeActions m_actions;
    int m_renderCount = 0;
    QLabel *m_title;
    QLabel *m_pluginName;
    QToolButton *m_refreshButton;
    QScrollArea *m_scroll;
    PanelNodeList *m_list;
    NextTurn m_refresh;
};
