/*
 * Turns key events and input-method text into input for the child. For a key, event() decides
 * first whether the terminal claims it from the window's shortcuts; keyPressEvent() then tries the
 * terminal's own shortcuts, and what is left is encoded by the screen. Committed input-method text
 * is already finished and goes to the pty through typed(). Either way the view returns to the
 * bottom.
 */
#include "Terminal/TerminalView.h"

#include "Platform/CommandRegistry.h"
#include "Terminal/Pty.h"
#include "Terminal/TerminalKeys.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

// ---- Input

void TerminalView::typed(const QByteArray &bytes)
{
    noteTyped();
    m_pty->enqueue(bytes, true);
    scrollToBottom();
}

bool TerminalView::event(QEvent *event)
{
    // Tab and Backtab belong to the child, not to focus changes; Ctrl with a letter too, not to
    // the window's shortcuts. Ctrl+Shift combinations stay the window's, but for the
    // terminal's own copy and paste; so do the Super key's, which no shell reads, and the keys
    // of the window's terminal commands, which must work from the terminal itself.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is removed so that the exact comparison with Ctrl+Shift sees only the
        // modifiers that matter here.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (isWindowsKey(*key))
            return QWidget::event(event);
        const bool copyOrPaste = modifiers == (Qt::ShiftModifier | Qt::ControlModifier) && (key->key() == Qt::Key_C || key->key() == Qt::Key_V);
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead
        // of running a shortcut. So Ctrl+C is claimed for the child, Ctrl+Shift+T is left to the
        // window, and Ctrl+Shift+V is claimed for the paste in handleShortcut().
        if (copyOrPaste || !(modifiers & Qt::ShiftModifier && modifiers & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

bool TerminalView::isWindowsKey(const QKeyEvent &key)
{
    if (key.modifiers() & Qt::MetaModifier)
        return true;
    // Keypad and group-switch flags would keep the combination from equalling the key a command
    // was registered with.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const Command *command = CommandRegistry::shared().anyCommandForKey(QKeyCombination(modifiers, Qt::Key(key.key())));
    return command && command->category() == QStringLiteral("terminal");
}

// Returning false tells QWidget that the focus did not move, so it stays on the terminal.
bool TerminalView::focusNextPrevChild(bool)
{
    return false;
}

bool TerminalView::handleShortcut(QKeyEvent *event)
{
    const bool pasteKey = (event->key() == Qt::Key_V && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
        || (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier);
    if (pasteKey) {
        paste(QApplication::clipboard()->text());
        return true;
    }
    if (event->key() == Qt::Key_C && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // The key counts as handled even when nothing was selected, so it does not go on to the
        // child as a control character.
        copySelection(QClipboard::Clipboard);
        return true;
    }
    if (event->modifiers() == Qt::ShiftModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // A page is one row less than the screen, which keeps one line in sight from page to page:
        // 24 rows scroll by 23. A screen of one row still moves by one.
        const int page = std::max(1, m_screen.rows() - 1);
        setScrollOffset(scrollOffset() + (event->key() == Qt::Key_PageUp ? page : -page));
        return true;
    }
    return false;
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (handleShortcut(event))
        return;
    const TerminalKeys::Stroke stroke = TerminalKeys::fromKey(event->key(), event->modifiers(), event->text());
    // The key means nothing to the child; the base class ignores the event, so that a parent
    // widget can handle it.
    if (stroke.key == VTERM_KEY_NONE && stroke.characters.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The bytes come out of libvterm through the screen's output, into the pty's queue.
    noteTyped();
    if (stroke.key != VTERM_KEY_NONE)
        m_screen.key(stroke.key, stroke.modifiers);
    for (const char32_t character : stroke.characters)
        m_screen.character(character, stroke.modifiers);
    scrollToBottom();
    event->accept();
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text is sent; text still being composed is not read.
    if (!event->commitString().isEmpty())
        typed(event->commitString().toUtf8());
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const TerminalScreen::Cursor cursor = m_screen.cursor();
        return QRectF(cursor.column * m_cellWidth, cursor.row * m_cellHeight, m_cellWidth, m_cellHeight).toRect();
    }
    if (query == Qt::ImFont)
        return m_font;
    return QWidget::inputMethodQuery(query);
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The cursor is a full shape with the focus and an outline without it, so a change of focus
    // needs a repaint.
    updateCells();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    updateCells();
}
