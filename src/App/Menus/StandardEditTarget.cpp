/*
 * Finds the widget that the standard editing operations of one window act on, then asks or runs
 * the matching command on it. Focus changes feed a remembered widget, and each later question or
 * action starts from that memory, falling back to the active pane's preview or editor. Line edits
 * are handled through Qt's own methods, while other targets go through the shared command
 * registry. Titles and rules resolve the target afresh on each call, so they follow the pane as it
 * changes.
 */
#include "App/Menus/StandardEditTarget.h"

#include "App/MainCommands.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/CodeTextView.h"
#include "Platform/CommandRegistry.h"
#include "Text/TextView.h"
#include "Text/UndoManager.h"
#include "Views/Preview/DocumentPreviewView.h"
#include "Views/Preview/PreviewDocumentView.h"
#include "Views/Preview/PreviewTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

using Operation = StandardEditTarget::Operation;

// The text view's own command for each operation, so that the menu does what its keys do.
QString commandID(Operation operation)
{
    switch (operation) {
    case Operation::undo: return QStringLiteral("edit.undo");
    case Operation::redo: return QStringLiteral("edit.redo");
    case Operation::cut: return QStringLiteral("edit.cut");
    case Operation::copy: return QStringLiteral("edit.copy");
    case Operation::paste: return QStringLiteral("edit.paste");
    case Operation::selectAll: return QStringLiteral("edit.selectAll");
    }
    // A value outside the enumeration gives an empty ID.
    return {};
}

// The rules for a line edit, which has no registered command to ask. Undo, Redo, Cut and Paste
// need a writable field; Copy and Select All also work in a read-only one.
bool canPerform(const QLineEdit &field, Operation operation)
{
    const bool writable = !field.isReadOnly();
    // A field that masks or hides its input, as for a password, must not give its text to the
    // clipboard, so both Cut and Copy depend on this.
    const bool showsText = field.echoMode() == QLineEdit::Normal;
    switch (operation) {
    case Operation::undo: return writable && field.isUndoAvailable();
    case Operation::redo: return writable && field.isRedoAvailable();
    case Operation::cut: return writable && showsText && field.hasSelectedText();
    case Operation::copy: return showsText && field.hasSelectedText();
    case Operation::paste: return writable && !QGuiApplication::clipboard()->text().isEmpty();
    case Operation::selectAll: return !field.text().isEmpty();
    }
    return false;
}

void perform(QLineEdit &field, Operation operation)
{
    switch (operation) {
    case Operation::undo: field.undo(); break;
    case Operation::redo: field.redo(); break;
    case Operation::cut: field.cut(); break;
    case Operation::copy: field.copy(); break;
    case Operation::paste: field.paste(); break;
    case Operation::selectAll: field.selectAll(); break;
    }
}

// A widget that one of the standard commands acts on (a text view, a preview's text), or a
// line edit.
bool editsText(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget))
        return true;
    // One accepting command is enough, so a view that takes only Copy still counts as a target.
    for (const Operation operation : {Operation::undo, Operation::redo, Operation::cut, Operation::copy, Operation::paste,
                                      Operation::selectAll}) {
        const Command *command = CommandRegistry::shared().find(commandID(operation));
        if (command && command->actsOn(widget))
            return true;
    }
    return false;
}

// Puts the mnemonic on the first letter: "Undo Typing" becomes "&Undo Typing".
QString withMnemonic(const QString &title)
{
    return QLatin1Char('&') + title;
}

} // namespace

StandardEditTarget::StandardEditTarget(MainCommands &commands)
    : QObject(&commands),
      m_commands(commands)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { noteFocus(now); });
    // The signal reports only later changes, so the widget that already has the focus is noted
    // here.
    noteFocus(QApplication::focusWidget());
}

void StandardEditTarget::noteFocus(QWidget *now)
{
    // Qt reports null when the application loses the focus. Keeping the old widget then, and when
    // another window takes over, lets the items still find this window's target.
    if (!now || now->window() != &m_commands.window())
        return;
    // The menu bar lies inside the window and passes the test above, so it has to be turned away
    // by type.
    if (qobject_cast<QMenuBar *>(now) || qobject_cast<QMenu *>(now))
        return;
    m_lastFocus = now;
}

QWidget *StandardEditTarget::widget(bool forAction) const
{
    // The pointer becomes null when the widget is destroyed. A hidden widget, or one that edits no
    // text, is passed over in favour of the active pane.
    if (m_lastFocus && m_lastFocus->isVisible() && editsText(m_lastFocus))
        return m_lastFocus;
    // A pane that shows only the preview hides its text, which the items must not reach.
    if (m_commands.current().activePreviewMode() == PreviewMode::preview)
        return shownPreview();
    return forAction ? m_commands.textView() : m_commands.existingTextView();
}

QWidget *StandardEditTarget::shownPreview() const
{
    // Several panes may show a preview at once, so the pane's ID picks the right one.
    const QUuid pane = m_commands.current().activeGroupID();
    for (DocumentPreviewView *preview : m_commands.window().findChildren<DocumentPreviewView *>()) {
        if (preview->isVisible() && preview->paneID() == pane)
            return preview->documentView() ? preview->documentView()->textView() : nullptr;
    }
    return nullptr;
}

bool StandardEditTarget::canPerform(Operation operation) const
{
    QWidget *target = widget();
    // The line edit comes first because its rules live in this file; a null target fails the cast
    // and reaches the command's own rule.
    if (auto *field = qobject_cast<QLineEdit *>(target))
        return ::canPerform(*field, operation);
    const Command *command = CommandRegistry::shared().find(commandID(operation));
    return command && command->isEnabled(target);
}

void StandardEditTarget::perform(Operation operation)
{
    QWidget *target = widget(true);
    if (auto *field = qobject_cast<QLineEdit *>(target))
        ::perform(*field, operation);
    else if (const Command *command = CommandRegistry::shared().find(commandID(operation)))
        command->perform(target);
}

QString StandardEditTarget::undoTitle() const
{
    // A line edit, a missing target or a view without an undo manager gets the plain title.
    auto *view = qobject_cast<TextView *>(widget());
    if (view && view->undoManager())
        return withMnemonic(view->undoManager()->undoMenuItemTitle());
    return QCoreApplication::translate("EditMenu", "&Undo");
}

QString StandardEditTarget::redoTitle() const
{
    auto *view = qobject_cast<TextView *>(widget());
    if (view && view->undoManager())
        return withMnemonic(view->undoManager()->redoMenuItemTitle());
    return QCoreApplication::translate("EditMenu", "&Redo");
}
