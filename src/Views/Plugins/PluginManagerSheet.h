#pragma once

#include "Core/Plugins/PluginBundle.h"
#include "Views/Plugins/PluginSheetActions.h"

#include "Platform/NextTurn.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AlertPresenter;
class PluginManager;
class PluginManagerRow;
class PluginPermissionsView;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class Workspace;


// The window's "Plugins" sheet: every plug-in of the window with its switch, what it
// registered and what it may do, the plug-ins that did not load and why, and for the selected
// one its permissions and credentials and its console log; with revealing the plug-in folder,
// reloading, the catalogue, installing and uninstalling. It keeps nothing but the selection:
// every row is drawn from the manager again after each of its changes. Main thread only.
class PluginManagerSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize size{520, 520};

    PluginManagerSheet(PluginManager &plugins, AlertPresenter &alerts, PluginSheetActions actions,
                       std::function<void()> dismiss, std::optional<QString> selection = std::nullopt,
                       QWidget *parent = nullptr);

    // Shows the window's sheet with `selectedPluginID` selected; while one is up already, selects
    // it there instead, and while another sheet is up, does nothing.
    static void present(Workspace &workspace, const std::optional<QString> &selectedPluginID);

    const std::optional<QString> &selection() const { return m_selection; }
    void select(const std::optional<QString> &pluginID);
    // The row of an installed plug-in, if it is listed.
    PluginManagerRow *row(const QString &pluginID) const;
    // The row's context menu, none for a built-in plug-in; the caller owns it.
    QMenu *contextMenu(const PluginBundle &bundle);
    PluginPermissionsView *permissions() const;
    // Opened on a plug-in, the keyboard starts at its permissions; else at the first switch.
    void takeFirstFocus();
    QPlainTextEdit *log() const { return m_log; }
    // The longest log line shown; a longer one is cut there.
    static constexpr qsizetype longestLogLine = 2000;
    static constexpr qsizetype firstRows = 12;
    static constexpr qsizetype laterRows = 25;

private:
    void rebuild();
    void rebuildList();
    // Makes the next `count` rows of the list. The first few are made at once and the rest a
    // batch per turn, so that a window of hundreds of plug-ins shows its sheet at once and
    // stays answering while the list fills.
    void addRows(qsizetype count);
    void showSelection();
    void setEnabled(const QString &pluginID, bool on);
    void confirmUninstall(const PluginBundle &bundle);
    QWidget *emptyState();
    QWidget *failureRow(const QString &name, const QString &message);
    QWidget *buttonRow();
    void run(const std::function<void()> &action) const;
    // Tab goes down the switches, through the selected plug-in's permissions, then the buttons.
    void orderTabs();

    QPointer<PluginManager> m_plugins;
    AlertPresenter &m_alerts;
    PluginSheetActions m_actions;
    std::function<void()> m_dismiss;
    std::optional<QString> m_selection;
    NextTurn m_refresh;
    NextTurn m_moreRows;

    QScrollArea *m_list = nullptr;
    QPointer<QVBoxLayout> m_rows;
    qsizetype m_nextRowAt = 0;
    QList<PluginBundle> m_unbuilt;
    QSet<QString> m_disabledNow;
    int m_scrollTo = 0;
    std::optional<QString> m_focusTo;
    QWidget *m_empty = nullptr;
    QVBoxLayout *m_permissionsSlot = nullptr;
    QPointer<PluginPermissionsView> m_permissions;
    QWidget *m_logBlock = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QList<QWidget *> m_buttons;
};
