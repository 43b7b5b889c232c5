/*
 * Drives the Edit menu, and some View items, of a real editor window and compares the offered,
 * checked and titled items, the text and the clipboard with what the active document or the
 * focused widget calls for. A test first prepares a document through `arrange`, `editorWith` or
 * `openFile`, then chooses items by their titles, which opens the menus on the way so that their
 * state is current when it is read. Results are read back from the text storage, the undo manager,
 * the editor sessions or the menu itself. Keyboard focus is part of the setup where an item acts
 * on the focused widget, so those tests activate the window and wait for focus before they choose
 * anything.
 */
#include "App/MenuTest.h"

#include "Core/Documents/VirtualSource.h"
#include "Editor/EditorSession.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"
#include "Views/ColumnEditorSheet.h"
#include "Views/Preview/PreviewTextBuilder.h"
#include "Views/Preview/PreviewTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <array>

namespace {

// The situations of the active document that the table of enabled items tells apart.
enum class State { noDocument, clean, dirty, readOnly, virtualBuffer, untitled };
// The order here is the order of the columns in the table below: `enabled[2]` belongs to `dirty`.
// A new state needs its place here, a case in `name` and in `arrange`, and one more value in each
// row.
constexpr std::array states{State::noDocument, State::clean,         State::dirty,
                            State::readOnly,   State::virtualBuffer, State::untitled};

const char *name(State state)
{
    switch (state) {
    case State::noDocument: return "no document";
    case State::clean: return "clean";
    case State::dirty: return "dirty";
    case State::readOnly: return "read-only";
    case State::virtualBuffer: return "virtual buffer";
    case State::untitled: return "untitled";
    }
    // Reached only by a value outside the enumeration, since the switch has a case for each named
    // one and no default.
    return "";
}

class EditMenuTest : public MenuTest {
protected:
    // Leaves the window with only the active document that `state` describes.
    void arrange(State state)
    {
        // Starting from no documents keeps the state arranged before from leaving a tab behind,
        // which would still be there in the `noDocument` case and could change what the tab items
        // offer.
        closeEverything();
        switch (state) {
        // Returns rather than breaks, because the check after the switch demands a text view and
        // there is none without a document.
        case State::noDocument: return;
        case State::clean: openFile(QStringLiteral("clean.txt"), "b\na\n"); break;
        case State::dirty:
            openFile(QStringLiteral("dirty.txt"), "b\na\n");
            // Typing goes through the view, so it leaves an undo step as well as a changed
            // document; the Undo row is true in this column alone.
            typeInEditor(QStringLiteral("x"));
            break;
        case State::readOnly: {
            EditorDocument *document = openFile(QStringLiteral("locked.txt"), "b\na\n");
            document->setReadOnly(true);
            // The flag is set on the document directly and not through the menu item, so applying
            // it is a step of its own here.
            document->applyEditability();
            break;
        }
        case State::virtualBuffer:
            // A failed ASSERT returns from this helper only, not from the test that called it;
            // such helpers have to return void.
            ASSERT_TRUE(workspace().openVirtual(VirtualSource{QStringLiteral("test.plugin"), QStringLiteral("k"), std::nullopt},
                                                QStringLiteral("Virtual"), QStringLiteral("made by a plug-in")));
            waitForTextView();
            break;
        case State::untitled:
            workspace().newDocument();
            waitForTextView();
            break;
        }
        ASSERT_NE(commands().textView(), nullptr) << name(state);
    }
    void typeInEditor(const QString &text)
    {
        ASSERT_NE(commands().textView(), nullptr);
        commands().textView()->insertText(text);
    }
    // The editor's whole text becomes `text`, selected.
    CodeTextView &editorWith(const QString &text)
    {
        EditorDocument *document = workspace().newDocument();
        CodeTextView *view = waitForTextView();
        // The text goes straight into the storage instead of being typed. The selection follows
        // it, as selecting first would cover only the empty new document.
        document->textStorage().setString(text);
        view->selectAll();
        return *view;
    }
    QString editorText() const { return workspace().activeDocument()->textStorage().string(); }
};

TEST_F(EditMenuTest, ItemsAreOfferedAsTheActiveDocumentAllows)
{
    // With text on the clipboard, Paste has something to insert, so its row depends on the
    // document: on for clean, dirty and untitled, off for read-only and virtual.
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    struct Row {
        QStringList path;
        // Sized by `states`, so a row with too many values does not compile, while one with too
        // few is filled up with false.
        std::array<bool, states.size()> enabled; // in the order of `states`
    };
    // Some rows are true throughout because those items stay enabled even without a document.
    // Select All is off for the untitled document, which is empty. The window has a single pane in
    // each state, so Focus Next Pane stays off while Move Tab to Next Pane needs only a document.
    const QList<Row> rows = {
        {{"Edit", "Undo"}, {false, false, true, false, false, false}},
        {{"Edit", "Paste"}, {false, true, true, false, false, true}},
        {{"Edit", "Select All"}, {false, true, true, true, true, false}},
        {{"Edit", "Toggle Comment"}, {true, true, true, true, true, true}},
        {{"Edit", "Toggle Block Comment"}, {true, true, true, true, true, true}},
        {{"Edit", "Line Operations", "Sort Lines Ascending"}, {true, true, true, true, true, true}},
        {{"Edit", "Convert Case", "Invert Case"}, {true, true, true, true, true, true}},
        {{"Edit", "Column Editor…"}, {false, true, true, true, true, true}},
        {{"Edit", "Complete Word"}, {false, true, true, true, true, true}},
        {{"Edit", "Overwrite Mode"}, {false, true, true, true, true, true}},
        {{"Edit", "Read-Only"}, {false, true, true, true, true, true}},
        {{"Edit", "Indentation", "Trim Trailing Whitespace"}, {true, true, true, true, true, true}},
        {{"View", "Go to Tab"}, {false, true, true, true, true, true}},
        {{"View", "Editor Layout", "Split Editor Right"}, {false, true, true, true, true, true}},
        {{"View", "Editor Layout", "Move Tab to Next Pane"}, {false, true, true, true, true, true}},
        {{"View", "Editor Layout", "Move Tab to Previous Pane"}, {false, false, false, false, false, false}},
        {{"View", "Editor Layout", "Focus Next Pane"}, {false, false, false, false, false, false}},
        {{"View", "Refresh Folder Tree"}, {false, false, false, false, false, false}},
        {{"View", "Zoom", "Zoom In"}, {true, true, true, true, true, true}},
    };
    // States are the outer loop so that each is arranged once and all rows are asked of it.
    // `isEnabled` opens the menus anew for each row, and throws when a title is not found, so a
    // renamed item stops the test instead of counting as disabled.
    for (size_t column = 0; column < states.size(); ++column) {
        arrange(states[column]);
        for (const Row &row : rows)
            EXPECT_EQ(isEnabled(row.path), row.enabled[column]) << row.path.join(u'/').toStdString() << " with "
                                                                  << name(states[column]);
    }
}

TEST_F(EditMenuTest, OverwriteModeIsTheActiveDocumentsAndUncheckedWithoutOne)
{
    EditorDocument *document = openFile(QStringLiteral("a.txt"), "text\n");
    EXPECT_FALSE(isChecked({"Edit", "Overwrite Mode"}));
    choose({"Edit", "Overwrite Mode"});
    EXPECT_TRUE(document->overwriteMode());
    EXPECT_TRUE(isChecked({"Edit", "Overwrite Mode"}));

    // The document just closed had overwrite mode on, so a check mark left over from it would show
    // here.
    closeEverything();
    EXPECT_FALSE(isChecked({"Edit", "Overwrite Mode"}));
    EXPECT_FALSE(isChecked({"Edit", "Read-Only"}));
}

// The item shows the key its command has, but Insert means overwrite mode in the editor alone:
// in another field of the window it is left to that field.
TEST_F(EditMenuTest, OverwriteModeShowsInsertWhichActsInTheEditorAlone)
{
    EditorDocument *document = openFile(QStringLiteral("a.txt"), "text\n");
    CodeTextView *view = waitForTextView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(require({"Edit", "Overwrite Mode"}).shortcut(), QKeySequence(Qt::Key_Insert));

    // The window owns the field and deletes it with its other children, so the test does not.
    auto *field = new QLineEdit(window);
    field->show();
    window->activateWindow();
    // A widget gets the keyboard focus only in an active window, so this wait has to come before
    // the one for the field's focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 2000));
    QTest::keyClick(field, Qt::Key_Insert);
    EXPECT_FALSE(document->overwriteMode());

    // The same key with the focus in the editor is the counterpart: it shows that the field was
    // the reason nothing happened before.
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->hasFocus(); }, 2000));
    QTest::keyClick(view, Qt::Key_Insert);
    EXPECT_TRUE(document->overwriteMode());
}

TEST_F(EditMenuTest, ReadOnlyReachesEveryPaneThatShowsTheDocument)
{
    EditorDocument *document = openFile(QStringLiteral("shared.txt"), "text\n");
    choose({"View", "Editor Layout", "Split Editor Right"});
    ASSERT_EQ(workspace().groups().size(), 2);
    // The new pane makes its session for the document later than the split itself, and the loop
    // below needs a session in both panes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return EditorSession::in(*document, workspace().groups().at(1).id); }, 5000));

    choose({"Edit", "Read-Only"});
    EXPECT_TRUE(document->isReadOnly());
    for (const EditorGroup &group : workspace().groups()) {
        EditorSession *session = EditorSession::in(*document, group.id);
        ASSERT_NE(session, nullptr);
        EXPECT_FALSE(session->textView()->isEditable());
    }
    // Reading the check mark with the first pane active shows that it follows the document,
    // whichever pane the item was chosen in.
    workspace().activateGroup(0);
    EXPECT_TRUE(isChecked({"Edit", "Read-Only"}));

    choose({"Edit", "Read-Only"});
    for (const EditorGroup &group : workspace().groups())
        EXPECT_TRUE(EditorSession::in(*document, group.id)->textView()->isEditable());
}

TEST_F(EditMenuTest, InvertCaseTurnsUpperToLowerAndEverythingElseToUpper)
{
    // Traced by character: "a" becomes "A", "B" becomes "b", "1" and the space have no case and
    // stay, and "ç" becomes "Ç", which shows that letters beyond ASCII are converted too.
    editorWith(QStringLiteral("aB1 \u00e7"));
    choose({"Edit", "Convert Case", "Invert Case"});
    EXPECT_EQ(editorText(), QStringLiteral("Ab1 \u00c7"));
    EXPECT_EQ(plain(item({"Edit", "Undo"})->text()), QStringLiteral("Undo Invert Case"));
}

TEST_F(EditMenuTest, UppercaseSharpSGrowsTheTextAndTheSelectionCoversIt)
{
    // "straße" has 6 characters and "STRASSE" has 7, because the sharp s becomes two letters. A
    // selection kept at its old length would miss the last "E", hence the length of 7 below.
    CodeTextView &view = editorWith(QStringLiteral("stra\u00dfe"));
    choose({"Edit", "Convert Case", "UPPERCASE"});
    EXPECT_EQ(editorText(), QStringLiteral("STRASSE"));
    EXPECT_EQ(view.selectedRange().location, 0);
    EXPECT_EQ(view.selectedRange().length, 7);
}

TEST_F(EditMenuTest, CaseConversionOfACaretChangesNothingAndAddsNoUndoStep)
{
    CodeTextView &view = editorWith(QStringLiteral("Mixed Case"));
    // A range of length 0 is a caret; it replaces the selection of the whole text that
    // `editorWith` made.
    view.setSelectedRange({3, 0});
    UndoManager &undo = *view.undoManager();
    // The undo state is compared with what it was before, so the test need not assume that setting
    // up the text left no step.
    const bool couldUndo = undo.canUndo();
    const QString step = undo.undoActionName();

    choose({"Edit", "Convert Case", "lowercase"});
    choose({"Edit", "Convert Case", "UPPERCASE"});
    EXPECT_EQ(editorText(), QStringLiteral("Mixed Case"));
    EXPECT_EQ(undo.canUndo(), couldUndo);
    EXPECT_EQ(undo.undoActionName(), step);
}

TEST_F(EditMenuTest, UndoNamesTheLineOperationItUndoes)
{
    // With only a caret at the start, the sort takes in the whole text: "b", "a" becomes "a", "b",
    // and the final line break stays at the end.
    editorWith(QStringLiteral("b\na\n")).setSelectedRange({0, 0});
    choose({"Edit", "Line Operations", "Sort Lines Ascending"});
    EXPECT_EQ(editorText(), QStringLiteral("a\nb\n"));
    // The step is called "Sort Lines", shorter than the item's own title. `item` still finds it by
    // "Undo", since it accepts a title that begins with that word and a space.
    EXPECT_EQ(plain(item({"Edit", "Undo"})->text()), QStringLiteral("Undo Sort Lines"));
    choose({"Edit", "Undo"});
    EXPECT_EQ(editorText(), QStringLiteral("b\na\n"));
    EXPECT_EQ(plain(item({"Edit", "Redo"})->text()), QStringLiteral("Redo Sort Lines"));
}

TEST_F(EditMenuTest, StandardItemsActOnTheFocusedFieldRatherThanTheEditor)
{
    CodeTextView &view = editorWith(QStringLiteral("from the editor"));
    auto *field = new QLineEdit(QStringLiteral("from the field"), window);
    field->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 2000));

    // Neither Select All nor Copy names a target. The two texts differ, so the clipboard tells
    // which widget answered.
    choose({"Edit", "Select All"});
    EXPECT_EQ(field->selectedText(), QStringLiteral("from the field"));
    choose({"Edit", "Copy"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from the field"));

    view.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&view] { return view.hasFocus(); }, 2000));
    choose({"Edit", "Copy"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from the editor"));
}

// A preview's text is the items' target while it has the keyboard; what it cannot do is off.
TEST_F(EditMenuTest, StandardItemsActOnTheFocusedPreview)
{
    editorWith(QStringLiteral("from the editor"));
    auto *preview = new PreviewTextView(window);
    PreviewStyle style;
    style.theme = Theme::defaultLight();
    // This overload hands the preview its content and style; the call without arguments below is
    // the one that makes the widget visible.
    preview->show(PreviewTextBuilder::render({PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("from the preview"))}, -1)}, style),
                  style);
    preview->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    preview->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([preview] { return preview->hasFocus(); }, 2000));

    choose({"Edit", "Select All"});
    choose({"Edit", "Copy"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from the preview"));
    // The clipboard holds the text just copied, so Paste is not off for want of something to
    // paste.
    for (const char *off : {"Undo", "Cut", "Paste"})
        EXPECT_FALSE(isEnabled({"Edit", off})) << off;
    delete preview;
}

TEST_F(EditMenuTest, ColumnEditorOpensItsSheetOverTheWindow)
{
    openFile(QStringLiteral("columns.txt"), "a\nb\nc\n");
    // Searches all widgets of the application, because the sheet sits in a window of its own, and
    // counts only a visible one.
    const auto shownSheet = [] {
        for (QWidget *widget : QApplication::allWidgets())
            if (qobject_cast<ColumnEditorSheet *>(widget) && widget->isVisible())
                return widget;
        // The cast gives both returns the type `QWidget *`; a lambda without a stated return type
        // does not compile if they differ.
        return static_cast<QWidget *>(nullptr);
    };
    ASSERT_EQ(shownSheet(), nullptr);
    choose({"Edit", "Column Editor…"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownSheet() != nullptr; }, 5000));
    // `window()` goes up from the sheet to the top-level widget that holds it, and the parent of
    // that one must be the editor window.
    EXPECT_EQ(shownSheet()->window()->parentWidget(), window);
}

TEST_F(EditMenuTest, NothingHappensWithoutADocumentWhereTheItemsStayOffered)
{
    closeEverything();
    // Passing means that each choice returns without a document to act on. Column Editor… is
    // disabled in this state, as the table above has it, and triggering a disabled action does
    // nothing.
    for (const QStringList &path : QList<QStringList>{
             {"Edit", "Toggle Comment"},
             {"Edit", "Line Operations", "Duplicate Line / Selection"},
             {"Edit", "Convert Case", "UPPERCASE"},
             {"Edit", "Indentation", "Increase Indent"},
             {"Edit", "Indentation", "Trim Trailing Whitespace"},
             {"Edit", "Column Editor…"},
         })
        choose(path);
    EXPECT_TRUE(workspace().documents().isEmpty());
}

} // namespace
