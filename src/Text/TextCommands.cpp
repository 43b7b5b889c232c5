/*
 * Builds the keyboard and menu commands of a text view and hands them to a CommandRegistry. A
 * command joins an id, a translated title, key combinations, an action on a TextView and, for the
 * Edit commands, a test of whether it is enabled. registerTextCommands() wraps the registry in a
 * TextCommandList and passes that through four groups: arrows, longer movements, typing keys and
 * Edit commands. Actions and tests receive the view as an argument when they run, so nothing here
 * holds on to a view.
 */
#include "Text/TextCommands.h"

#include "Platform/CommandRegistry.h"
#include "Text/TextStorage.h"
#include "Text/TextView.h"
#include "Text/UndoManager.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextEdit>

#include <initializer_list>

namespace {

using M = TextView::Movement;

// Turns each combination into a sequence of its own, in the order given: two combinations are two
// alternative shortcuts, not one shortcut of two strokes.
QList<QKeySequence> keys(std::initializer_list<QKeyCombination> combinations)
{
    QList<QKeySequence> sequences;
    for (const QKeyCombination combination : combinations)
        sequences.append(QKeySequence(combination));
    return sequences;
}

// The keys of an Edit command, the one the desktop's menus show first.
QList<QKeySequence> editKeys(QKeySequence::StandardKey standard, std::initializer_list<QKeyCombination> combinations)
{
    return Command::standardFirst(standard, keys(combinations));
}

bool hasSelection(const TextView &view)
{
    return !view.selectedText().isEmpty();
}

// Cut and Delete take text away, so a selection in a read-only view does not enable them; Copy
// uses hasSelection() alone and works there.
bool isEditableWithSelection(const TextView &view)
{
    return view.isEditable() && hasSelection(view);
}

// The manager pointer is tested before it is asked, so a view without one simply has nothing to
// undo.
bool canUndo(const TextView &view)
{
    return view.isEditable() && view.undoManager() && view.undoManager()->canUndo();
}

bool canRedo(const TextView &view)
{
    return view.isEditable() && view.undoManager() && view.undoManager()->canRedo();
}

// Looks at the clipboard's plain text only, so an image copied without text leaves Paste disabled.
bool canPaste(const TextView &view)
{
    return view.isEditable() && !QGuiApplication::clipboard()->text().isEmpty();
}

bool hasText(const TextView &view)
{
    return view.textStorage()->length() > 0;
}

// Turns the arguments of one table row into a Command and forwards it to the registry. It keeps a
// reference, so the registry has to outlive it.
class TextCommandList {
public:
    explicit TextCommandList(CommandRegistry &registry)
        : m_registry(registry)
    {
    }

    // Separate from add() so that a caller can extend the Command before it is registered, as Copy
    // and Select All do with alsoOn().
    static Command make(const char *id, const char *title, QList<QKeySequence> shortcuts,
                        std::function<void(TextView &)> perform, std::function<bool(const TextView &)> isEnabled = {})
    {
        // The lookup happens as the command is made, so a translator installed later does not
        // change this text.
        const QString text = QCoreApplication::translate("TextCommands", title);
        return Command::on<TextView>(QString::fromLatin1(id), text, std::move(shortcuts), std::move(perform),
                                     std::move(isEnabled));
    }
    void add(const char *id, const char *title, QList<QKeySequence> shortcuts, std::function<void(TextView &)> perform,
             std::function<bool(const TextView &)> isEnabled = {})
    {
        add(make(id, title, std::move(shortcuts), std::move(perform), std::move(isEnabled)));
    }
    void add(Command command) { m_registry.add(std::move(command)); }

    // A caret movement on `combination`, and the same movement extending the selection on it
    // with Shift.
    void addMove(const char *id, const char *title, const char *extendingId, const char *extendingTitle,
                 QKeyCombination combination, M movement)
    {
        add(id, title, keys({combination}), [movement](TextView &v) { v.moveSelection(movement, false); });
        // The combination is taken apart and put together again with Shift added: Ctrl+Left gives
        // Ctrl+Shift+Left, and plain Home, which has no modifiers, gives Shift+Home.
        const QKeyCombination extending = combination.keyboardModifiers() | Qt::ShiftModifier | combination.key();
        add(extendingId, extendingTitle, keys({extending}),
            [movement](TextView &v) { v.moveSelection(movement, true); });
    }

private:
    CommandRegistry &m_registry;
};

// addMove() does not fit here, because it would send the plain arrow through moveSelection() as
// well. The Shift forms do call moveSelection(), so a subclass's own moveLeft() is not what
// Shift+Left runs.
void addArrows(TextCommandList &list)
{
    // Plain arrows go through the view's own four moves, which subclasses change.
    list.add("text.moveLeft", "Move Left", keys({Qt::Key_Left}), [](TextView &v) { v.moveLeft(); });
    list.add("text.moveRight", "Move Right", keys({Qt::Key_Right}), [](TextView &v) { v.moveRight(); });
    list.add("text.moveUp", "Move Up", keys({Qt::Key_Up}), [](TextView &v) { v.moveUp(); });
    list.add("text.moveDown", "Move Down", keys({Qt::Key_Down}), [](TextView &v) { v.moveDown(); });
    list.add("text.moveLeftAndModifySelection", "Extend Selection Left", keys({Qt::SHIFT | Qt::Key_Left}),
             [](TextView &v) { v.moveSelection(M::backward, true); });
    list.add("text.moveRightAndModifySelection", "Extend Selection Right", keys({Qt::SHIFT | Qt::Key_Right}),
             [](TextView &v) { v.moveSelection(M::forward, true); });
    list.add("text.moveUpAndModifySelection", "Extend Selection Up", keys({Qt::SHIFT | Qt::Key_Up}),
             [](TextView &v) { v.moveSelection(M::lineUp, true); });
    list.add("text.moveDownAndModifySelection", "Extend Selection Down", keys({Qt::SHIFT | Qt::Key_Down}),
             [](TextView &v) { v.moveSelection(M::lineDown, true); });
}

// Each entry registers two commands, the second on the same keys with Shift. Ctrl+Left moves by
// word, Ctrl+Up by paragraph, and Ctrl+Home goes to the document's start where Home alone goes to
// the line's.
void addMovement(TextCommandList &list)
{
    list.addMove("text.moveWordLeft", "Move Word Left", "text.moveWordLeftAndModifySelection",
                 "Extend Selection Word Left", Qt::CTRL | Qt::Key_Left, M::wordBackward);
    list.addMove("text.moveWordRight", "Move Word Right", "text.moveWordRightAndModifySelection",
                 "Extend Selection Word Right", Qt::CTRL | Qt::Key_Right, M::wordForward);
    list.addMove("text.moveParagraphBackward", "Move to Paragraph Start",
                 "text.moveParagraphBackwardAndModifySelection", "Extend Selection to Paragraph Start",
                 Qt::CTRL | Qt::Key_Up, M::paragraphBackward);
    list.addMove("text.moveParagraphForward", "Move to Paragraph End", "text.moveParagraphForwardAndModifySelection",
                 "Extend Selection to Paragraph End", Qt::CTRL | Qt::Key_Down, M::paragraphForward);
    list.addMove("text.moveToBeginningOfLine", "Move to Line Start", "text.moveToBeginningOfLineAndModifySelection",
                 "Extend Selection to Line Start", Qt::Key_Home, M::lineStart);
    list.addMove("text.moveToEndOfLine", "Move to Line End", "text.moveToEndOfLineAndModifySelection",
                 "Extend Selection to Line End", Qt::Key_End, M::lineEnd);
    list.addMove("text.moveToBeginningOfDocument", "Move to Document Start",
                 "text.moveToBeginningOfDocumentAndModifySelection", "Extend Selection to Document Start",
                 Qt::CTRL | Qt::Key_Home, M::documentStart);
    list.addMove("text.moveToEndOfDocument", "Move to Document End", "text.moveToEndOfDocumentAndModifySelection",
                 "Extend Selection to Document End", Qt::CTRL | Qt::Key_End, M::documentEnd);
    list.addMove("text.pageUp", "Page Up", "text.pageUpAndModifySelection", "Extend Selection Page Up", Qt::Key_PageUp,
                 M::pageUp);
    list.addMove("text.pageDown", "Page Down", "text.pageDownAndModifySelection", "Extend Selection Page Down",
                 Qt::Key_PageDown, M::pageDown);
}

// These commands carry no enabled test. Deleting the single character after the caret is not among
// them, because edit.delete owns the Delete key.
void addTyping(TextCommandList &list)
{
    list.add("text.deleteBackward", "Delete Backward", keys({Qt::Key_Backspace, Qt::SHIFT | Qt::Key_Backspace}),
             [](TextView &v) { v.deleteBackward(); });
    list.add("text.deleteWordBackward", "Delete Word Backward", keys({Qt::CTRL | Qt::Key_Backspace}),
             [](TextView &v) { v.deleteWordBackward(); });
    list.add("text.deleteWordForward", "Delete Word Forward", keys({Qt::CTRL | Qt::Key_Delete}),
             [](TextView &v) { v.deleteWordForward(); });
    // Return and the keypad's Enter are separate Qt keys, each listed with and without Shift; all
    // four insert the same line break.
    list.add("text.insertNewline", "Insert Line Break",
             keys({Qt::Key_Return, Qt::SHIFT | Qt::Key_Return, Qt::Key_Enter, Qt::SHIFT | Qt::Key_Enter}),
             [](TextView &v) { v.insertNewline(); });
    list.add("text.insertTab", "Insert Tab", keys({Qt::Key_Tab}), [](TextView &v) { v.insertTab(); });
    // Shift+Tab arrives as Backtab, with Shift or, from some keyboards, without it.
    list.add("text.insertBacktab", "Insert Backtab", keys({Qt::SHIFT | Qt::Key_Backtab, Qt::Key_Backtab}),
             [](TextView &v) { v.insertBacktab(); });
}

// Each command here has a test for what it needs: history for Undo and Redo, a selection for Cut,
// Copy and Delete, clipboard text for Paste, some text for Select All. An ampersand in a title
// marks its mnemonic, so Cu&t answers to T.
void addEditing(TextCommandList &list)
{
    list.add("edit.undo", "&Undo", editKeys(QKeySequence::Undo, {Qt::CTRL | Qt::Key_Z, Qt::Key_Undo}),
             [](TextView &v) { v.undo(); }, canUndo);
    list.add("edit.redo", "&Redo",
             editKeys(QKeySequence::Redo, {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y, Qt::Key_Redo}),
             [](TextView &v) { v.redo(); }, canRedo);
    // Shift+Delete belongs to Cut, so Delete below must not claim it too.
    list.add("edit.cut", "Cu&t",
             editKeys(QKeySequence::Cut, {Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete, Qt::Key_Cut}),
             [](TextView &v) { v.cut(); }, isEditableWithSelection);
    // Qt's read-only rich text (a document's preview) copies and selects all with the same keys
    // and items as the text view.
    list.add(TextCommandList::make("edit.copy", "&Copy",
                                   editKeys(QKeySequence::Copy, {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert, Qt::Key_Copy}),
                                   [](TextView &v) { v.copy(); }, hasSelection)
                 .alsoOn<QTextEdit>([](QTextEdit &v) { v.copy(); },
                                    [](const QTextEdit &v) { return v.textCursor().hasSelection(); }));
    list.add("edit.paste", "&Paste",
             editKeys(QKeySequence::Paste, {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert, Qt::Key_Paste}),
             [](TextView &v) { v.paste(); }, canPaste);
    // The menu offers Delete for a selection; the key also deletes the character after a caret.
    list.add("edit.delete", "Delete", editKeys(QKeySequence::Delete, {Qt::Key_Delete}),
             [](TextView &v) { v.deleteForward(); }, isEditableWithSelection);
    // Both widgets are tested for content and not for a selection, so the command stays enabled
    // after everything has been selected.
    list.add(TextCommandList::make("edit.selectAll", "Select All", editKeys(QKeySequence::SelectAll, {Qt::CTRL | Qt::Key_A}),
                                   [](TextView &v) { v.selectAll(); }, hasText)
                 .alsoOn<QTextEdit>([](QTextEdit &v) { v.selectAll(); },
                                    [](const QTextEdit &v) { return !v.document()->isEmpty(); }));
}

} // namespace

// The list may go away at the end of the function: the registry has been given the commands, and
// their functions capture at most a movement value.
void registerTextCommands(CommandRegistry &registry)
{
    TextCommandList list(registry);
    addArrows(list);
    addMovement(list);
    addTyping(list);
    addEditing(list);
}
