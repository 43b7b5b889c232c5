/*
 * Drives the note editor inside the real vault window and compares up to three copies of a note:
 * the widget's text, the controller's notes and the file read back with the vault's key. Apart
 * from the table of clamped ranges, the tests begin with an unlocked vault from the fixture.
 * Typing, pasting and selecting reach the controller through events, and changes made in the
 * controller reach the editor through a refresh, so settleView() stands between such a step and
 * the check on it.
 */
#include "VaultWindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>

namespace {

class VaultTextEditorTest : public VaultWindowFixture {
protected:
    // Looked up anew on each call, because changing the selected note or locking the vault takes
    // the editor down; a reference kept across such a step would dangle.
    VaultTextEditor &editor()
    {
        VaultTextEditor *shown = notes().editor();
        EXPECT_TRUE(shown);
        return *shown;
    }
    void typeAtEnd(const QString &text)
    {
        // Key clicks insert at the caret, so it has to be at the end before the first one.
        editor().moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor(), text);
        settleView();
    }
};

// Qt reports text set in code as a change; the lock's emptying of the editor must not come
// back as an edit that blanks the note.
TEST_F(VaultTextEditorTest, LockingAndUnlockingKeepsTheNotesText)
{
    const SecretBytes key = openUnlocked({note(u"Diary"_qs, u"first line\n"_qs)});
    typeAtEnd(u"second line"_qs);
    controller->lock();
    settleView();
    // Read while the vault is still locked, so the typed line must have been saved by the lock and
    // not by a later edit. The same check after unlocking and settling would catch a late save of
    // the emptied editor.
    EXPECT_EQ(notesOnDisk(key, vaultPath()).constFirst().text, u"first line\nsecond line"_qs);
    typeUnlock(vaultPassword);
    EXPECT_EQ(editor().toPlainText(), u"first line\nsecond line"_qs);
    settle();
    EXPECT_EQ(notesOnDisk(key, vaultPath()).constFirst().text, u"first line\nsecond line"_qs);
}

TEST_F(VaultTextEditorTest, SwitchingToAnotherNoteAndBackKeepsBoth)
{
    const SecretBytes key = openUnlocked({note(u"One"_qs, u"first"_qs), note(u"Two"_qs, u"second"_qs)});
    typeAtEnd(u" edited"_qs);
    // A QPointer turns null when its object is destroyed, which tells an editor that is gone from
    // one merely hidden.
    const QPointer<VaultTextEditor> before = &editor();
    notes().list()->item(1)->setSelected(true);
    settleView();
    // Taken down, and a new one made for the other note.
    EXPECT_FALSE(before);
    EXPECT_EQ(editor().toPlainText(), u"second"_qs);
    // The second note starts with no undo steps, so Undo cannot bring the first note's text into
    // it.
    EXPECT_FALSE(editor().document()->isUndoAvailable());
    notes().list()->item(0)->setSelected(true);
    settleView();
    EXPECT_EQ(editor().toPlainText(), u"first edited"_qs);
    ASSERT_TRUE(controller->flush());
    const QList<VaultNote> stored = notesOnDisk(key, vaultPath());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).text, u"first edited"_qs);
    EXPECT_EQ(stored.at(1).text, u"second"_qs);
}

TEST_F(VaultTextEditorTest, ClearingTheListsSelectionShowsTheEmptyPaneAndChangesNoNote)
{
    openUnlocked({note(u"One"_qs, u"first"_qs)});
    notes().list()->clearSelection();
    settleView();
    EXPECT_FALSE(controller->selection());
    EXPECT_TRUE(shown(u"vaultEmptyPane"_qs));
    EXPECT_EQ(controller->notes().constFirst().text, u"first"_qs);
}

TEST_F(VaultTextEditorTest, ASelectionIsFittedIntoAShorterText)
{
    using Range = VaultTextEditor::Range;
    // The location is fitted first and the length then gets what is left: {8, 5} in a text of 10
    // keeps location 8 and has 10 - 8 = 2 left, {12, 0} in a text of 4 moves to 4, and negative
    // values become 0.
    const struct {
        Range selection;
        qsizetype length;
        Range fitted;
    } cases[] = {
        {{2, 3}, 10, {2, 3}}, {{8, 5}, 10, {8, 2}}, {{12, 0}, 4, {4, 0}}, {{-1, -2}, 4, {0, 0}}, {{3, 9}, 0, {0, 0}},
    };
    for (const auto &row : cases)
        EXPECT_EQ(VaultTextEditor::clamped(row.selection, row.length), row.fitted) << row.selection.location;
}

TEST_F(VaultTextEditorTest, ATextFromTheControllerReplacesTheViewsAndTheCaretStaysWithin)
{
    openUnlocked({note(u"One"_qs, u"a rather long text"_qs)});
    editor().moveCursor(QTextCursor::End);
    // The note keeps its id, so this is new text for the note on show and not another note. The
    // caret stood at 18, the end of the old text, and has to come back to 5, the end of "short".
    controller->saveNotes({VaultNote {controller->notes().constFirst().id, u"One"_qs, u"short"_qs}});
    settleView();
    EXPECT_EQ(editor().toPlainText(), u"short"_qs);
    EXPECT_EQ(editor().textCursor().position(), 5);
    EXPECT_EQ(controller->notes().constFirst().text, u"short"_qs);
}

TEST_F(VaultTextEditorTest, TypingKeepsTheUndoHistory)
{
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    typeAtEnd(u"ab"_qs);
    EXPECT_TRUE(editor().document()->isUndoAvailable());
    // One undo takes back both letters, and its result has to reach the controller as typing does.
    editor().undo();
    settleView();
    EXPECT_EQ(controller->notes().constFirst().text, u"text"_qs);
}

TEST_F(VaultTextEditorTest, TheContextMenuHoldsTheFourClipboardItemsAlone)
{
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    std::unique_ptr<QMenu> menu(editor().createContextMenu());
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << action->text().remove(u'&');
    EXPECT_EQ(titles, (QStringList {u"Cut"_qs, u"Copy"_qs, u"Paste"_qs, u"Select All"_qs}));
}

TEST_F(VaultTextEditorTest, RichTextArrivesAsPlainTextInTheFixedFont)
{
    openUnlocked({note(u"One"_qs, QString())});
    EXPECT_EQ(editor().font().pointSize(), 14);
    EXPECT_TRUE(QFontInfo(editor().font()).fixedPitch());
    // The clipboard takes ownership of the data, so it is not deleted here. It offers both HTML
    // and plain text, as a word processor would.
    auto *rich = new QMimeData;
    rich->setHtml(u"<b>bold</b> words"_qs);
    rich->setText(u"bold words"_qs);
    QApplication::clipboard()->setMimeData(rich);
    editor().paste();
    QApplication::clipboard()->clear();
    settleView();
    EXPECT_EQ(controller->notes().constFirst().text, u"bold words"_qs);
}

TEST_F(VaultTextEditorTest, PastingMoreThanTheVaultHoldsSaysSoAndKeepsTheNote)
{
    openUnlocked({note(u"One"_qs, u"kept"_qs)});
    editor().moveCursor(QTextCursor::End);
    // Lines, as pasted text has them: one line of megabytes would measure Qt's layout instead.
    const QString line = QString(79, u'x') + u'\n';
    // A line is 80 characters, so 6291456 / 80 + 1 = 78644 lines make 6291520 characters, just
    // above 6 MiB and well over the 5 MiB limit.
    editor().insertPlainText(line.repeated(6 * 1024 * 1024 / line.size() + 1));
    settleView();
    EXPECT_EQ(controller->errorText(), u"This version supports up to 5 MiB of text across all of a vault's documents."_qs);
    EXPECT_EQ(controller->notes().constFirst().text, u"kept"_qs);
    // The refused text has to leave the widget too, or the editor would show something the
    // controller does not hold.
    EXPECT_EQ(editor().toPlainText(), u"kept"_qs);
}

} // namespace
