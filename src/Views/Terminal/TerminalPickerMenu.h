#pragma once

#include <QPointer>
#include <QToolButton>

class QMenu;
class TerminalSession;
class Workspace;

// The menu at the head of a terminal pane, labelled with the terminal's numbered name: switch to
// any terminal of the window, start one, start one for the active document or a free folder,
// split, rearrange, close, and show or hide the terminal list. Its items are made afresh each
// time it opens.
class TerminalPickerMenu : public QToolButton {
    Q_OBJECT

public:
    TerminalPickerMenu(TerminalSession &session, Workspace &workspace, QWidget *parent = nullptr);

    // The item's title for `item` in the menu of `own`'s pane: "✓ " before its own terminal.
    static QString label(const TerminalSession &item, const TerminalSession &own);
    // Fills `menu` as it is about to show.
    void fill(QMenu &menu);

private:
    void refreshLabel();
    void addTerminals(QMenu &menu);
    void addSwitchToOrStart(QMenu &menu);

    QPointer<TerminalSession> m_session;
    Workspace &m_workspace;
};
