#pragma once

#include "Core/Terminals/TerminalPanes.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class TerminalBindingChooser;
class TerminalListResizeHandle;
class TerminalListView;
class TerminalPaneView;
class TerminalSession;
class Workspace;

// What the terminal panel shows: the chooser for a first or an additional terminal, or the
// panes of the split group on screen, one, two side by side or three, with a chooser where a
// split's new pane goes. It follows the window's terminals, and resolves which terminal belongs
// on screen when it first shows and whenever the active document changes.
//
// A chooser takes the keyboard when the user asked for what it asks (a new terminal, a split,
// the panel shown with nothing to show) or when it stands where the keyboard was; cancelled,
// it gives the keyboard back to where it was before the first chooser took it.
class TerminalPanelContent : public QWidget {
    Q_OBJECT

public:
    // Stands for the pane a split is about to get; never a terminal's id.
    static const QUuid chooserID;

    explicit TerminalPanelContent(Workspace &workspace, QWidget *parent = nullptr);

    // What is drawn now, for the tests: the kind ("first", "additional" or "panes") and the
    // panes drawn, column by column.
    QString shownKind() const { return m_shownKind; }
    const TerminalPanes &drawnPanes() const { return m_drawnPanes; }
    QList<TerminalPaneView *> paneViews() const;
    // The list of terminals at the right, while it shows: more than one terminal open and the
    // window's list switched on.
    TerminalListView *list() const;
    // The chooser drawn for the controller's latest change takes the keyboard as soon as the
    // panel shows.
    void focusChooserWhenShown();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The panes to draw: the group on screen, with the split chooser's place while asking.
    TerminalPanes displayedPanes() const;
    void refresh();
    void rebuild(const QString &kind, const TerminalPanes &panes);
    QWidget *makePanes(const TerminalPanes &panes);
    QWidget *makeColumn(const QList<QUuid> &ids, bool isSplit);
    QWidget *makeSlot(const QUuid &id, bool isSplit);
    void markFocus();
    void refreshList();
    // Gives the keyboard to the chooser drawn now, remembering where it was: `focused`.
    void focusChooser(QWidget *focused);
    void giveKeyboardBack();
    TerminalBindingChooser *watchCancel(TerminalBindingChooser *chooser);

    Workspace &m_workspace;
    QWidget *m_main = nullptr;
    TerminalListResizeHandle *m_listHandle;
    TerminalListView *m_list;
    QString m_shownKind;
    TerminalPanes m_drawnPanes;
    bool m_wasShown = false;
    // Changes came while hidden.
    bool m_stale = false;
    // The chooser is to take the keyboard once it is drawn and shown.
    bool m_chooserFocusDue = false;
    // Where the keyboard was before a chooser took it.
    QPointer<QWidget> m_keyboardCameFrom;
};
