/*
 * Turns key presses and context-menu choices into calls on the text view's editing commands. One
 * table maps a key and its modifiers to a command: event() consults it to claim the key before
 * shortcuts see it, and keyPressEvent() consults it again to run the command. A key without a row
 * is tried as typed text, and what is neither is left to the parent widget. The context menu
 * reaches the same kind of commands through actions whose enabled state is fixed when the menu is
 * built.
 */
#include "Platform/TextView.h"

#include "Platform/TextStorage.h"
#include "Platform/UndoManager.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace {

// Surrogates are let through because isPrint() is false for half a pair, so an emoji, which
// arrives as two QChars, would otherwise be refused. Control characters such as the one Escape
// produces fail the test. An empty string passes, which is why isTypedText() checks for that
// first.
bool isPrintableText(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}

struct KeyBinding {
    int key;
    Qt::KeyboardModifiers modifiers;
    // A plain function pointer is enough because the table's lambdas capture nothing; the view is
    // handed in on each call.
    void (*run)(TextView &view);
};

using M = TextView::Movement;
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The keys a Linux text field answers to.
const KeyBinding keyBindings[] = {
    {Qt::Key_Left, none, [](TextView &v) { v.moveLeft(); }},
    {Qt::Key_Right, none, [](TextView &v) { v.moveRight(); }},
    {Qt::Key_Up, none, [](TextView &v) { v.moveUp(); }},
    {Qt::Key_Down, none, [](TextView &v) { v.moveDown(); }},
    {Qt::Key_Left, shift, [](TextView &v) { v.moveSelection(M::backward, true); }},
    {Qt::Key_Right, shift, [](TextView &v) { v.moveSelection(M::forward, true); }},
    {Qt::Key_Up, shift, [](TextView &v) { v.moveSelection(M::lineUp, true); }},
    {Qt::Key_Down, shift, [](TextView &v) { v.moveSelection(M::lineDown, true); }},
    {Qt::Key_Left, ctrl, [](TextView &v) { v.moveSelection(M::wordBackward, false); }},
    {Qt::Key_Right, ctrl, [](TextView &v) { v.moveSelection(M::wordForward, false); }},
    {Qt::Key_Left, ctrlShift, [](TextView &v) { v.moveSelection(M::wordBackward, true); }},
    {Qt::Key_Right, ctrlShift, [](TextView &v) { v.moveSelection(M::wordForward, true); }},
    {Qt::Key_Up, ctrl, [](TextView &v) { v.moveSelection(M::paragraphBackward, false); }},
    {Qt::Key_Down, ctrl, [](TextView &v) { v.moveSelection(M::paragraphForward, false); }},
    {Qt::Key_Up, ctrlShift, [](TextView &v) { v.moveSelection(M::paragraphBackward, true); }},
    {Qt::Key_Down, ctrlShift, [](TextView &v) { v.moveSelection(M::paragraphForward, true); }},
    {Qt::Key_Home, none, [](TextView &v) { v.moveSelection(M::lineStart, false); }},
    {Qt::Key_End, none, [](TextView &v) { v.moveSelection(M::lineEnd, false); }},
    {Qt::Key_Home, shift, [](TextView &v) { v.moveSelection(M::lineStart, true); }},
    {Qt::Key_End, shift, [](TextView &v) { v.moveSelection(M::lineEnd, true); }},
    {Qt::Key_Home, ctrl, [](TextView &v) { v.moveSelection(M::documentStart, false); }},
    {Qt::Key_End, ctrl, [](TextView &v) { v.moveSelection(M::documentEnd, false); }},
    {Qt::Key_Home, ctrlShift, [](TextView &v) { v.moveSelection(M::documentStart, true); }},
    {Qt::Key_End, ctrlShift, [](TextView &v) { v.moveSelection(M::documentEnd, true); }},
    {Qt::Key_PageUp, none, [](TextView &v) { v.moveSelection(M::pageUp, false); }},
    {Qt::Key_PageDown, none, [](TextView &v) { v.moveSelection(M::pageDown, false); }},
    {Qt::Key_PageUp, shift, [](TextView &v) { v.moveSelection(M::pageUp, true); }},
    {Qt::Key_PageDown, shift, [](TextView &v) { v.moveSelection(M::pageDown, true); }},
    {Qt::Key_Backspace, none, [](TextView &v) { v.deleteBackward(); }},
    {Qt::Key_Backspace, shift, [](TextView &v) { v.deleteBackward(); }},
    {Qt::Key_Backspace, ctrl, [](TextView &v) { v.deleteWordBackward(); }},
    {Qt::Key_Delete, none, [](TextView &v) { v.deleteForward(); }},
    {Qt::Key_Delete, ctrl, [](TextView &v) { v.deleteWordForward(); }},
    {Qt::Key_Delete, shift, [](TextView &v) { v.cut(); }},
    {Qt::Key_Insert, ctrl, [](TextView &v) { v.copy(); }},
    {Qt::Key_Insert, shift, [](TextView &v) { v.paste(); }},
    {Qt::Key_Return, none, [](TextView &v) { v.insertNewline(); }},
    {Qt::Key_Return, shift, [](TextView &v) { v.insertNewline(); }},
    {Qt::Key_Enter, none, [](TextView &v) { v.insertNewline(); }},
    {Qt::Key_Enter, shift, [](TextView &v) { v.insertNewline(); }},
    {Qt::Key_Tab, none, [](TextView &v) { v.insertTab(); }},
    {Qt::Key_Backtab, shift, [](TextView &v) { v.insertBacktab(); }},
    {Qt::Key_Backtab, none, [](TextView &v) { v.insertBacktab(); }},
    {Qt::Key_A, ctrl, [](TextView &v) { v.selectAll(); }},
    {Qt::Key_C, ctrl, [](TextView &v) { v.copy(); }},
    {Qt::Key_X, ctrl, [](TextView &v) { v.cut(); }},
    {Qt::Key_V, ctrl, [](TextView &v) { v.paste(); }},
    {Qt::Key_Z, ctrl, [](TextView &v) { v.undo(); }},
    {Qt::Key_Z, ctrlShift, [](TextView &v) { v.redo(); }},
    {Qt::Key_Y, ctrl, [](TextView &v) { v.redo(); }},
    {Qt::Key_Copy, none, [](TextView &v) { v.copy(); }},
    {Qt::Key_Cut, none, [](TextView &v) { v.cut(); }},
    {Qt::Key_Paste, none, [](TextView &v) { v.paste(); }},
    {Qt::Key_Undo, none, [](TextView &v) { v.undo(); }},
    {Qt::Key_Redo, none, [](TextView &v) { v.redo(); }},
};

// Returns a pointer into the static table, which the caller must not free, or null when no row
// matches.
const KeyBinding *bindingFor(const QKeyEvent *event)
{
    // Keypad keys carry KeypadModifier, so without this mask the keypad's Enter would miss its
    // row, which asks for no modifiers. Alt and Meta are kept, so Alt+Left matches nothing here.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    for (const KeyBinding &binding : keyBindings) {
        // Modifiers must be equal, not merely included: Ctrl+Shift+Z passes over the Ctrl row for
        // undo and finds redo, while Ctrl+Shift+C finds no row at all.
        if (binding.key == event->key() && binding.modifiers == modifiers)
            return &binding;
    }
    return nullptr;
}

bool isTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    // Shift is not in the mask, since capitals need it. Control, Alt and Meta combinations are
    // refused even when the event carries text.
    return !text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
           && isPrintableText(text);
}

} // namespace

// QWidget calls this before it hands Tab or Backtab to keyPressEvent(), so returning false is what
// lets the table's insertTab() and insertBacktab() rows run.
bool TextView::focusNextPrevChild(bool next)
{
    // Tab is typed into an editable text, not used to leave it.
    if (m_editable)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// --- Keyboard and input methods ----------------------------------------------------------------

bool TextView::event(QEvent *event)
{
    // Qt sends this event ahead of shortcut matching. Accepting it makes the key come back as an
    // ordinary key press, so Ctrl+Z reaches this view even if a window action uses the same
    // shortcut. The test must agree with keyPressEvent(), or a key would be claimed and then
    // ignored.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (bindingFor(key) || isTypedText(key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextView::keyPressEvent(QKeyEvent *event)
{
    // Comes before the lookup, so it happens on every key press, including those ignored at the
    // end.
    closeOpenStep();
    if (const KeyBinding *binding = bindingFor(event)) {
        binding->run(*this);
        event->accept();
        return;
    }
    // A read-only view accepts typed text without inserting it, so the key does not travel on to
    // the parent widget.
    if (isTypedText(event)) {
        if (m_editable)
            insertText(event->text());
        event->accept();
        return;
    }
    event->ignore();
}

// The view is the menu's parent and deletes it at the latest with itself; a caller that wants it
// gone sooner must arrange that, as contextMenuEvent() does.
QMenu *TextView::createContextMenu()
{
    auto *menu = new QMenu(this);
    const bool hasSelection = !selectedText().isEmpty();
    auto add = [&](const QString &title, QKeySequence::StandardKey key, bool enabled, void (TextView::*slot)()) {
        QAction *action = menu->addAction(title, this, slot);
        action->setShortcut(QKeySequence(key));
        action->setEnabled(enabled);
    };
    // The pointer is tested before canUndo() is called, so a view without an undo manager shows
    // the entry disabled.
    add(tr("&Undo"), QKeySequence::Undo, m_editable && m_undoManager && m_undoManager->canUndo(), &TextView::undo);
    add(tr("&Redo"), QKeySequence::Redo, m_editable && m_undoManager && m_undoManager->canRedo(), &TextView::redo);
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, m_editable && hasSelection, &TextView::cut);
    add(tr("&Copy"), QKeySequence::Copy, hasSelection, &TextView::copy);
    // A clipboard holding only an image gives empty text, which disables the entry.
    add(tr("&Paste"), QKeySequence::Paste, m_editable && !QGuiApplication::clipboard()->text().isEmpty(), &TextView::paste);
    // Runs the same command as the plain Delete key, but the entry also requires a selection.
    add(tr("Delete"), QKeySequence::Delete, m_editable && hasSelection, &TextView::deleteForward);
    menu->addSeparator();
    // Needs no editable view, only some text; m_storage must be set by now.
    add(tr("Select All"), QKeySequence::SelectAll, m_storage->length() > 0, &TextView::selectAll);
    return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    if (!menu)
        return;
    // popup() returns while the menu is still open, so it cannot be deleted here. Without this
    // attribute each closed menu would stay a child of the view until the view itself goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
