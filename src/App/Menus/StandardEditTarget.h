#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class MainCommands;

// What the standard Edit items (Undo, Redo, Cut, Copy, Paste, Select All) of one window act on:
// the widget that last had the keyboard there when it edits or shows text (the editor, a find
// field, a preview), else what the active pane shows of the active document: its text view, or
// its preview's text when the pane shows only the preview. The widget is remembered as the focus moves,
// because opening a menu from the keyboard moves the focus into the menu bar.
class StandardEditTarget : public QObject {
public:
    enum class Operation { undo, redo, cut, copy, paste, selectAll };

    explicit StandardEditTarget(MainCommands &commands);

    // The widget the items act on now; none without one. Only an action may make the active
    // pane's editor to get it (`forAction`); rules and titles take what exists.
    QWidget *widget(bool forAction = false) const;
    bool canPerform(Operation operation) const;
    void perform(Operation operation);
    // "&Undo" or "&Redo" with the name of the step when the target's history names it.
    QString undoTitle() const;
    QString redoTitle() const;

private:
    void noteFocus(QWidget *now);
    QWidget *shownPreview() const;

    MainCommands &m_commands;
    QPointer<QWidget> m_lastFocus;
};
