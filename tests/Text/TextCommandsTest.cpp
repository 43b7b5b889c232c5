/*
 * Checks that the text commands can be reached in two ways, by key presses and through a text
 * view's context menu, and that a chosen entry changes the text. A fixture gives each test its own
 * registry, storage, undo manager and view. Key lookups go straight to the fixture's registry with
 * the view as their target, while the menu tests ask the view itself for its menu. The two table
 * tests walk rows of input and expected result, and name the row in the failure message.
 */
#include "Text/TextCommands.h"

#include "Platform/CommandRegistry.h"
#include "Text/TextStorage.h"
#include "Text/TextView.h"
#include "Text/UndoManager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The view is built on the addresses of the storage and the undo manager, so both are declared
// before it: members are destroyed in reverse order, and the two must outlive the view.
class TextCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { registerTextCommands(registry); }

    CommandRegistry registry;
    TextStorage storage{QStringLiteral("one two")};
    UndoManager undoManager;
    TextView view{&storage, &undoManager};
};

TEST_F(TextCommandsTest, KeyPressesFindTheirCommands)
{
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *expected; // null: no command, the key is typed or goes on
    };
    // Several rows pin a choice between near neighbours: Shift+Backspace still deletes backward
    // while Shift+Delete cuts, and Ctrl+Shift+A finds nothing.
    const Row rows[] = {
        {Qt::Key_Left, Qt::NoModifier, "text.moveLeft"},
        {Qt::Key_Left, Qt::ShiftModifier, "text.moveLeftAndModifySelection"},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, "text.moveWordRightAndModifySelection"},
        {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, "text.moveToEndOfDocumentAndModifySelection"},
        {Qt::Key_PageDown, Qt::ShiftModifier, "text.pageDownAndModifySelection"},
        {Qt::Key_Backspace, Qt::ShiftModifier, "text.deleteBackward"},
        {Qt::Key_Delete, Qt::NoModifier, "edit.delete"},
        {Qt::Key_Delete, Qt::ShiftModifier, "edit.cut"},
        {Qt::Key_Insert, Qt::ControlModifier, "edit.copy"},
        {Qt::Key_Insert, Qt::ShiftModifier, "edit.paste"},
        {Qt::Key_Enter, Qt::KeypadModifier, "text.insertNewline"},
        {Qt::Key_Backtab, Qt::NoModifier, "text.insertBacktab"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "edit.redo"},
        {Qt::Key_Y, Qt::ControlModifier, "edit.redo"},
        {Qt::Key_Undo, Qt::NoModifier, "edit.undo"},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, nullptr},
        {Qt::Key_Home, Qt::AltModifier, nullptr},
        {Qt::Key_A, Qt::NoModifier, nullptr},
    };
    for (const Row &row : rows) {
        const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers);
        const Command *command = registry.commandForKeyEvent(event, &view);
        // No command and a null expected id both become a null QString, since fromLatin1 gives one
        // for a null pointer, so one comparison serves both kinds of row.
        EXPECT_EQ(command ? command->id : QString(), QString::fromLatin1(row.expected))
            << QKeySequence(row.modifiers | Qt::Key(row.key)).toString().toStdString();
    }
    // A plain QObject is no text view, so even the Left key, which the first row finds for the
    // view, has no command here.
    QObject other;
    EXPECT_EQ(registry.commandForKey(QKeyCombination(Qt::Key_Left), &other), nullptr);
    EXPECT_TRUE(registry.conflicts().isEmpty());
}

TEST_F(TextCommandsTest, ContextMenuShowsTheEditCommandsWithTheirKeysAndStates)
{
    struct Entry {
        const char *title;
        QKeySequence::StandardKey key;
    };
    // A null title marks a separator, so the nine entries are seven commands and two separators.
    const Entry entries[] = {
        {"&Undo", QKeySequence::Undo}, {"&Redo", QKeySequence::Redo},     {nullptr, QKeySequence::UnknownKey},
        {"Cu&t", QKeySequence::Cut},   {"&Copy", QKeySequence::Copy},     {"&Paste", QKeySequence::Paste},
        {"Delete", QKeySequence::Delete}, {nullptr, QKeySequence::UnknownKey}, {"Select All", QKeySequence::SelectAll},
    };
    // Which entries are on: undo, redo, cut, copy, paste, delete, select all.
    struct State {
        const char *name;
        bool editable;
        bool selects;
        bool edited;
        bool clipboardText;
        bool expected[7];
    };
    // Redo is off in every state because nothing is ever undone. The last state has an edit, a
    // selection and clipboard text, and being read-only still leaves just Copy and Select All on.
    const State states[] = {
        {"caret", true, false, false, false, {false, false, false, false, false, false, true}},
        {"selection and clipboard", true, true, false, true, {false, false, true, true, true, true, true}},
        {"after an edit", true, false, true, false, {true, false, false, false, false, false, true}},
        {"read-only with selection", false, true, true, true, {false, false, false, true, false, false, true}},
    };
    for (const State &state : states) {
        storage.setString(QStringLiteral("one two"));
        undoManager.removeAllActions();
        // Editing is on even for the read-only state, because its text has to take the "!" first;
        // the state's own setting follows after that.
        view.setEditable(true);
        view.setSelectedRange(TextRange{3, 0});
        if (state.edited)
            view.insertText(QStringLiteral("!"));
        view.setEditable(state.editable);
        view.setSelectedRange(state.selects ? TextRange{0, 3} : TextRange{1, 0});
        QGuiApplication::clipboard()->setText(state.clipboardText ? QStringLiteral("clip") : QString());

        const std::unique_ptr<QMenu> menu(view.createContextMenu());
        const QList<QAction *> actions = menu->actions();
        // Stops on a mismatch, since the loop uses one index for both lists.
        ASSERT_EQ(actions.size(), std::size(entries)) << state.name;
        int enabled = 0;
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const Entry &entry = entries[i];
            if (!entry.title) {
                EXPECT_TRUE(actions[i]->isSeparator()) << state.name << " " << i;
                continue;
            }
            EXPECT_EQ(actions[i]->text(), QString::fromLatin1(entry.title)) << state.name;
            EXPECT_EQ(actions[i]->shortcut(), QKeySequence(entry.key)) << entry.title;
            // The counter moves on only for commands, not separators: Cut is action 3 but
            // expected[2].
            EXPECT_EQ(actions[i]->isEnabled(), state.expected[enabled++]) << state.name << " " << entry.title;
        }
    }
}

// Separators count as actions, which puts Delete at index 6. The menu made before the deletion is
// used again after it, and Select All must then cover the four characters of " two", not the seven
// there were when the menu was made.
TEST_F(TextCommandsTest, ChoosingAContextMenuEntryPerformsItsCommand)
{
    view.setSelectedRange(TextRange{0, 3});
    const std::unique_ptr<QMenu> menu(view.createContextMenu());
    menu->actions().at(6)->trigger(); // Delete
    EXPECT_EQ(storage.string(), QStringLiteral(" two"));
    menu->actions().last()->trigger(); // Select All
    EXPECT_EQ(view.selectedRange(), (TextRange{0, 4}));
}

} // namespace
