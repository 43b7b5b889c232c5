/*
 * Runs the editor calls that a plug-in's script can make against real documents and checks their
 * answers, their refusals and the undo steps they leave. The fixture opens a file in a shown
 * session, and apiOn wraps that session in an API object that asks one function for its target and
 * another for the state of the running command. Readers and edits share one call type, so tables
 * can mix them. A pattern runs through the tests: a reader given something out of range answers
 * with an empty value, while a call that would change the editor returns an error and leaves text,
 * selection and undo history as they were.
 */
#include "Core/Plugins/PluginEditorAPI.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSession.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"
#include "support/IsolatedTest.h"

#include "KeywordHighlighting.h"
#include "ShownNotesSessions.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// 2^53: the first integer past which a script's numbers skip integers.
constexpr double twoTo53 = 9007199254740992.0;

// The newest document is the last in the list, so a test that needs the document or its undo
// manager takes documents.back() right after sessionWith.
class PluginEditorAPITest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ShownNotesSessions::install();
    }

    // The steps of SetUp are undone in reverse, with the session hooks removed while the isolated
    // environment is still in place.
    void TearDown() override
    {
        notes.uninstall();
        IsolatedTest::TearDown();
    }

    // A shown session of a file named "notes.txt" holding `text`, with `selected` selected.
    EditorSession &sessionWith(const QString &text, TextRange selected = {})
    {
        return notes.open(pathFor(QStringLiteral("notes.txt")), text, selected);
    }

    // Both values are captured by copy, so this API keeps the same target and state for its whole
    // life; a null target stands for no open document, and an absent state for a plug-in that is
    // not loaded. A test that changes the state between calls builds its own API with references
    // instead.
    PluginEditorAPI apiOn(PluginEditorTarget *target, std::optional<PluginActionState> state = std::nullopt)
    {
        return PluginEditorAPI([target] { return target; }, [state] { return state; });
    }

    // This member must stay above the reference that follows, which is bound to the list inside
    // it.
    ShownNotesSessions notes;
    std::vector<std::unique_ptr<EditorDocument>> &documents = notes.documents;
};

using Call = std::function<PluginCallResult(PluginEditorAPI &)>;

// Readers return a bare QVariant, while edits return a result that may hold an error. The wrapper
// turns the first into the second, and takes a lambda or a pointer to a member such as
// &PluginEditorAPI::lineCount.
Call reading(std::function<QVariant(PluginEditorAPI &)> method)
{
    return [method](PluginEditorAPI &api) -> PluginCallResult { return method(api); };
}

TEST_F(PluginEditorAPITest, TheEditorMethodsFollowTheLineAndRangeRules)
{
    // The message is the whole error, so the rows check its wording too. It shows the numbers
    // after conversion: replaceRange(NaN, -1) is reported as replaceRange(0, -1).
    const auto refused = [](const char *message) -> PluginCallResult { return std::unexpected(QString::fromUtf8(message)); };
    const PluginCallResult done = QVariant();
    const QVariant nan = std::numeric_limits<double>::quiet_NaN();
    const struct Row {
        const char *name;
        QString text;
        TextRange selected;
        Call call;
        PluginCallResult result;
        // The text and selection afterwards; none when the call leaves them as they were.
        std::optional<QString> textAfter = std::nullopt;
        // A row that changes the text and leaves this empty has its selection left unchecked.
        std::optional<TextRange> selectedAfter = std::nullopt;
    } rows[] = {
        {"empty: one line", u""_qs, {}, reading(&PluginEditorAPI::lineCount), qint64(1)},
        {"empty: line 1", u""_qs, {}, reading([](auto &api) { return api.line(1.0); }), u""_qs},
        {"empty: line 2", u""_qs, {}, reading([](auto &api) { return api.line(2.0); }), u""_qs},
        {"empty: caret line", u""_qs, {}, reading(&PluginEditorAPI::caretLine), qint64(1)},
        {"empty: length", u""_qs, {}, reading(&PluginEditorAPI::length), qint64(0)},
        {"two lines", u"a\nb"_qs, {}, reading(&PluginEditorAPI::lineCount), qint64(2)},
        {"line 2 of two", u"a\nb"_qs, {}, reading([](auto &api) { return api.line(2.0); }), u"b"_qs},
        {"line 3 of two", u"a\nb"_qs, {}, reading([](auto &api) { return api.line(3.0); }), u""_qs},
        {"a final break opens no line", u"a\n"_qs, {}, reading(&PluginEditorAPI::lineCount), qint64(1)},
        {"line 1 drops its break", u"a\n"_qs, {}, reading([](auto &api) { return api.line(1.0); }), u"a"_qs},
        {"line 2 after a final break", u"a\n"_qs, {}, reading([](auto &api) { return api.line(2.0); }), u""_qs},
        {"an empty line between", u"a\n\nb"_qs, {}, reading([](auto &api) { return api.line(2.0); }), u""_qs},
        {"caret after a final break", u"a\n"_qs, {2, 0}, reading(&PluginEditorAPI::caretLine), qint64(2)},
        {"caret just after a break", u"a\nb"_qs, {2, 1}, reading(&PluginEditorAPI::caretLine), qint64(2)},
        {"caret before a break", u"a\nb"_qs, {1, 0}, reading(&PluginEditorAPI::caretLine), qint64(1)},
        {"line 0", u"a\nb"_qs, {}, reading([](auto &api) { return api.line(0.0); }), u""_qs},
        {"line -1", u"a\nb"_qs, {}, reading([](auto &api) { return api.line(-1.0); }), u""_qs},
        {"line NaN", u"a\nb"_qs, {}, reading([nan](auto &api) { return api.line(nan); }), u""_qs},
        {"line 1.9", u"a\nb"_qs, {}, reading([](auto &api) { return api.line(1.9); }), u"a"_qs},
        {"line 2^53", u"a\nb"_qs, {}, reading([](auto &api) { return api.line(twoTo53); }), u""_qs},
        {"the whole range", u"abc"_qs, {}, reading([](auto &api) { return api.getRange(0.0, 3.0); }), u"abc"_qs},
        {"the empty range at the end", u"abc"_qs, {}, reading([](auto &api) { return api.getRange(3.0, 0.0); }), u""_qs},
        {"a negative length", u"abc"_qs, {}, reading([](auto &api) { return api.getRange(1.0, -1.0); }), u""_qs},
        {"one past the end", u"abc"_qs, {}, reading([](auto &api) { return api.getRange(1.0, 3.0); }), u""_qs},
        {"a sum past every integer", u"abc"_qs, {},
         reading([](auto &api) { return api.getRange(1.0, std::numeric_limits<double>::max()); }), u""_qs},
        {"NaN as 0", u"abc"_qs, {}, reading([nan](auto &api) { return api.getRange(nan, 2.0); }), u"ab"_qs},
        {"fractions toward zero", u"abc"_qs, {}, reading([](auto &api) { return api.getRange(0.9, 1.9); }), u"a"_qs},
        {"a location of 2^53", u"abc"_qs, {}, reading([](auto &api) { return api.getRange(twoTo53, 0.0); }), u""_qs},
        {"the selection", u"abc"_qs, {1, 2}, reading(&PluginEditorAPI::selection), u"bc"_qs},
        {"the selection's range", u"abc"_qs, {1, 2}, reading(&PluginEditorAPI::selectionRange),
         QVariant(QVariantMap{{u"location"_qs, qint64(1)}, {u"length"_qs, qint64(2)}})},
        {"the caret to the end", u"abc"_qs, {}, [](auto &api) { return api.setSelection(3.0, 0.0); }, done, std::nullopt,
         TextRange{3, 0}},
        {"a selection past the end", u"abc"_qs, {1, 0}, [](auto &api) { return api.setSelection(3.0, 1.0); },
         refused("setSelection(3, 1) is outside the document."), std::nullopt, TextRange{1, 0}},
        {"a selection at 2^53", u"abc"_qs, {1, 0}, [](auto &api) { return api.setSelection(twoTo53, 0.0); },
         refused("setSelection(9007199254740992, 0) is outside the document."), std::nullopt, TextRange{1, 0}},
        {"a negative selection", u"abc"_qs, {1, 0}, [](auto &api) { return api.setSelection(-1.0, 0.0); },
         refused("setSelection(-1, 0) is outside the document.")},
        {"insert goes before the selection", u"bc"_qs, {0, 2}, [](auto &api) { return api.insert(u"x"_qs); }, done,
         u"xbc"_qs},
        {"replace the selection", u"bc"_qs, {0, 2}, [](auto &api) { return api.replaceSelection(u"x"_qs); }, done, u"x"_qs},
        {"replace the caret's empty range", u"abc"_qs, {3, 0}, [](auto &api) { return api.replaceSelection(u"!"_qs); },
         done, u"abc!"_qs},
        {"replace a fractional range", u"abc"_qs, {}, [](auto &api) { return api.replaceRange(0.7, 1.2, u"X"_qs); }, done,
         u"Xbc"_qs},
        {"a number as the text", u"abc"_qs, {}, [](auto &api) { return api.replaceRange(0.0, 1.0, 5.0); }, done,
         u"5bc"_qs},
        {"replace at the end", u"abc"_qs, {}, [](auto &api) { return api.replaceRange(3.0, 0.0, u"d"_qs); }, done,
         u"abcd"_qs},
        {"replace past the end", u"abc"_qs, {}, [](auto &api) { return api.replaceRange(2.0, 2.0, u"d"_qs); },
         refused("replaceRange(2, 2) is outside the document.")},
        {"replace at NaN, -1", u"abc"_qs, {}, [nan](auto &api) { return api.replaceRange(nan, -1.0, u"d"_qs); },
         refused("replaceRange(0, -1) is outside the document.")},
        {"empty the text", u"abc"_qs, {}, [](auto &api) { return api.setText(u""_qs); }, done, u""_qs},
        {"set the text", u"abc"_qs, {}, [](auto &api) { return api.setText(u"a\nb"_qs); }, done, u"a\nb"_qs},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new document for every row starts with an empty undo history, which the canUndo check
        // below depends on.
        EditorSession &session = sessionWith(row.text, row.selected);
        UndoManager &undo = documents.back()->documentUndoManager();
        PluginEditorAPI api = apiOn(&session);
        EXPECT_EQ(row.call(api), row.result);
        EXPECT_EQ(session.pluginText(), row.textAfter.value_or(row.text));
        // Moving the selection is not an edit: the rows that call setSelection successfully give
        // no text afterwards, and so expect nothing to undo.
        EXPECT_EQ(undo.canUndo(), row.textAfter.has_value()) << "one step for an edit, none otherwise";
        if (row.selectedAfter) {
            EXPECT_EQ(session.pluginSelectedRange(), *row.selectedAfter);
        } else if (!row.textAfter) {
            // After a refusal or a read, the selection must be exactly the one the row started
            // with.
            EXPECT_EQ(session.pluginSelectedRange(), row.selected);
        }
    }
}

TEST_F(PluginEditorAPITest, OnlyLineFeedsBreakLines)
{
    EditorSession &session = sessionWith(u""_qs);
    PluginEditorAPI api = apiOn(&session);
    // Offsets 1, 3 and 5 hold a line separator, a paragraph separator and a carriage return, and
    // only offset 7 holds a line feed. A text layout may well break at the first three, so the
    // script's line count must not be taken from what is shown.
    const QString text = u"a\u2028b\u2029c\rd\ne"_qs;
    ASSERT_TRUE(api.setText(text));
    ASSERT_EQ(api.text(), QVariant(text)) << "the text is kept as the script gave it";
    EXPECT_EQ(api.lineCount(), QVariant(qint64(2)));
    EXPECT_EQ(api.line(1.0), QVariant(u"a\u2028b\u2029c\rd"_qs));
    EXPECT_EQ(api.line(2.0), QVariant(u"e"_qs));
    ASSERT_TRUE(api.setSelection(7.0, 0.0));
    EXPECT_EQ(api.caretLine(), QVariant(qint64(1)));
}

TEST_F(PluginEditorAPITest, InsertPutsTheTextBeforeTheSelectionAndKeepsIt)
{
    EditorSession &session = sessionWith(u"abc"_qs, {1, 2});
    PluginEditorAPI api = apiOn(&session);
    // The selection is "bc" at {1, 2}, so the new text goes in at 1 and gives "a" + "xy" + "bc".
    // The check at the end accepts both "bc" and "xybc" as the selection.
    ASSERT_TRUE(api.insert(u"xy"_qs));
    EXPECT_EQ(api.text(), u"axybc"_qs);
    // The editor widens a selection that an insertion at its start touches, as it does for
    // its own edits; what was selected is still there and still selected.
    EXPECT_TRUE(api.selection().toString().endsWith(u"bc"_qs));
}

TEST_F(PluginEditorAPITest, AnEditIsOneUndoStepNamedAfterTheRunningCommand)
{
    EditorSession &session = sessionWith(u"abc"_qs, {0, 3});
    UndoManager &undo = documents.back()->documentUndoManager();
    PluginActionState state{u"Probe"_qs, true, u"Upper"_qs};
    // The state is captured by reference and copied at each request, so changes made to it below
    // reach this same API object.
    PluginEditorAPI api([&session] { return &session; }, [&state] { return std::optional(state); });

    ASSERT_TRUE(api.replaceSelection(u"ABC"_qs));
    EXPECT_EQ(undo.undoActionName(), u"Upper"_qs);
    // Pending events are handled between the two edits, which the undo calls below expect to find
    // as separate steps.
    QCoreApplication::processEvents();
    // After an await no command runs any more.
    state.isHandlingUserAction = false;
    // With no title the step is named "Plugin", even though the state still holds "Probe".
    state.runningCommandTitle.reset();
    ASSERT_TRUE(api.insert(u">"_qs));
    EXPECT_EQ(undo.undoActionName(), u"Plugin"_qs);
    // The steps come off in reverse: the first undo removes ">" and leaves "ABC", the second
    // brings back "abc".
    undo.undo();
    EXPECT_EQ(api.text(), u"ABC"_qs);
    undo.undo();
    EXPECT_EQ(api.text(), u"abc"_qs);
    QCoreApplication::processEvents();

    // An unloaded plug-in's edits are the plug-in's too.
    PluginEditorAPI unloaded = apiOn(&session);
    // apiOn is given no state here, so the fallback name must also work when there is nothing to
    // ask for a title.
    ASSERT_TRUE(unloaded.setText(u""_qs));
    EXPECT_EQ(undo.undoActionName(), u"Plugin"_qs);
    undo.undo();
    EXPECT_EQ(api.text(), u"abc"_qs);
}

TEST_F(PluginEditorAPITest, AReadOnlyOrClosedDocumentRefusesAndKeepsEverything)
{
    EditorSession &session = sessionWith(u"abc"_qs, {1, 1});
    EditorDocument &document = *documents.back();
    // The flag is set on the document first, and applyEditability is called after each change of
    // it, here and where it is lifted again.
    document.setReadOnly(true);
    document.applyEditability();
    PluginEditorAPI api = apiOn(&session);
    // setSelection is not among these calls, so this test says nothing about moving the selection
    // in a read-only document.
    const Call edits[] = {
        [](auto &api) { return api.setText(u""_qs); },
        [](auto &api) { return api.insert(u"x"_qs); },
        [](auto &api) { return api.replaceSelection(u"x"_qs); },
        [](auto &api) { return api.replaceRange(0.0, 1.0, u"x"_qs); },
    };
    for (const Call &edit : edits) {
        // The refusal names the file, and the flag is read again after each attempt to show that
        // the attempt did not lift it.
        EXPECT_EQ(edit(api), PluginCallResult(std::unexpected(u"“notes.txt” is read-only."_qs)));
        EXPECT_EQ(api.isReadOnly(), QVariant(true));
    }
    // The flag is lifted before the session is torn down, so the refusals that follow come from
    // the closed session alone and carry the other message.
    document.setReadOnly(false);
    document.applyEditability();
    session.tearDown();
    for (const Call &edit : edits)
        EXPECT_EQ(edit(api), PluginCallResult(std::unexpected(u"The edit was refused by the editor."_qs)));
    // The text is read from the document itself, since the session is closed by now. Both rounds
    // of edits must have left it alone and added no undo step.
    EXPECT_EQ(document.textStorage().string(), u"abc"_qs);
    EXPECT_FALSE(document.documentUndoManager().canUndo());
}

TEST_F(PluginEditorAPITest, WithoutADocumentReadersAnswerEmptyAndEditsRefuse)
{
    // The API object exists but its target function returns null, as opposed to a session with an
    // empty text.
    PluginEditorAPI api = apiOn(nullptr);
    EXPECT_EQ(api.fileName(), QVariant(u""_qs));
    EXPECT_EQ(api.filePath(), QVariant()) << "nothing, not null";
    EXPECT_EQ(api.language(), QVariant(u"normal"_qs));
    EXPECT_EQ(api.isReadOnly(), QVariant(false));
    EXPECT_EQ(api.text(), QVariant(u""_qs));
    EXPECT_EQ(api.length(), QVariant(qint64(0)));
    // No document has 0 lines, where an open empty one has 1; the caret line is 1 in both cases.
    EXPECT_EQ(api.lineCount(), QVariant(qint64(0)));
    EXPECT_EQ(api.line(1.0), QVariant(u""_qs));
    EXPECT_EQ(api.getRange(0.0, 0.0), QVariant(u""_qs));
    EXPECT_EQ(api.selection(), QVariant(u""_qs));
    EXPECT_EQ(api.selectionRange(), QVariant(QVariantMap{{u"location"_qs, qint64(0)}, {u"length"_qs, qint64(0)}}));
    EXPECT_EQ(api.caretLine(), QVariant(qint64(1)));
    // The location of -1 given to replaceRange would be refused in an open document as well. Here
    // the answer must still be that no document is open, so that check comes before the one on the
    // range.
    const std::pair<const char16_t *, Call> edits[] = {
        {u"setSelection", [](auto &api) { return api.setSelection(0.0, 0.0); }},
        {u"replaceSelection", [](auto &api) { return api.replaceSelection(u"x"_qs); }},
        {u"replaceRange", [](auto &api) { return api.replaceRange(-1.0, 0.0, u"x"_qs); }},
        {u"setText", [](auto &api) { return api.setText(u"x"_qs); }},
        {u"insert", [](auto &api) { return api.insert(u"x"_qs); }},
    };
    // Each message begins with the name the script called, so the table pairs the name with its
    // call.
    for (const auto &[name, edit] : edits)
        EXPECT_EQ(edit(api), PluginCallResult(std::unexpected(QString::fromUtf16(name) + u" was called with no document open."_qs)));
}

TEST_F(PluginEditorAPITest, TheDocumentsIdentityIsRead)
{
    EditorSession &session = sessionWith(u"x"_qs);
    PluginEditorAPI api = apiOn(&session);
    EXPECT_EQ(api.fileName(), QVariant(u"notes.txt"_qs));
    EXPECT_EQ(api.filePath(), QVariant(pathFor(u"notes.txt"_qs)));
    // The language is compared with the session's own answer instead of a fixed name, so the test
    // holds whichever language the file is given.
    EXPECT_EQ(api.language(), QVariant(session.pluginLanguageID()));
    EXPECT_EQ(api.isReadOnly(), QVariant(false));
}

} // namespace
