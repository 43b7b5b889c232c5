/*
 * Runs plug-in scripts against real editor sessions and checks the answer, the resulting text and
 * the undo history together. `open` adds a document and makes its session `active`; the runtime's
 * target handler reads that pointer whenever the host asks, so documents can be swapped under a
 * loaded script. `outcome` turns an expression's result into text, with a thrown message after
 * "threw: ", which lets tables of expressions compare plain strings. The newest document is the
 * one the checks look at, through `documents.back()` and `undo()`.
 */
#include "Core/Documents/EditorDocument.h"
#include "Core/Plugins/PluginEditorAPI.h"
#include "Core/Plugins/PluginHostBridge.h"
#include "Core/Plugins/PluginWatchdog.h"
#include "Core/Settings/AppSettings.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSession.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include "../Core/Plugins/PluginScriptFixture.h"
#include "KeywordHighlighting.h"
#include "ShownNotesSessions.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Scripts of real plug-ins acting on real editor sessions through the host object.
class PluginHostEditingTest : public PluginScriptFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the settings reset in `install` needs the test's home
        // directory to exist already.
        PluginScriptFixture::SetUp();
        ShownNotesSessions::install();
    }

    void TearDown() override
    {
        // The runtime goes before the documents: its handler hands out `active`, which points at a
        // session that `uninstall` is about to destroy. The base goes last, undoing SetUp in
        // reverse.
        runtime.reset();
        notes.uninstall();
        PluginScriptFixture::TearDown();
    }

    // A shown session of a file "notes.txt" holding `text` with `selected` selected; the
    // plug-in's active editor from now on.
    EditorSession &open(const QString &text, TextRange selected = {})
    {
        // A repeated call rewrites the same file but adds a new document with its own undo
        // history. Earlier documents stay alive in `documents` until the test clears them or ends.
        EditorSession &session = notes.open(pathFor(QStringLiteral("notes.txt")), text, selected);
        active = &session;
        return session;
    }

    // Needs at least one open document, since `back()` on an empty vector is undefined; do not
    // call it after `documents.clear()`.
    UndoManager &undo() { return documents.back()->documentUndoManager(); }

    // Loads `script` with the active editor as its target.
    PluginRuntime &load(const QByteArray &script)
    {
        PluginHostHandlers handlers;
        // Capturing `this` rather than the pointer's present value is what makes a later `open`,
        // or setting `active` to null, reach a script that is already loaded.
        handlers.resolveTarget = [this] { return active; };
        // Replaces the runtime of an earlier call, so a reference returned by that call dangles
        // from here on.
        runtime = loaded(script, std::move(handlers));
        return *runtime;
    }

    ShownNotesSessions notes;
    // An alias into `notes`, which therefore has to be declared first.
    std::vector<std::unique_ptr<EditorDocument>> &documents = notes.documents;
    // Not owned. Null stands for a window with no editor to offer.
    PluginEditorTarget *active = nullptr;
    std::unique_ptr<PluginRuntime> runtime;
};

TEST_F(PluginHostEditingTest, aCommandsEditIsUndoneUnderItsTitleButNotAfterAnAwait)
{
    // All three characters are selected, so that `upper` has the whole text to replace.
    EditorSession &session = open(u"abc"_qs, {0, 3});
    // The three commands make the same edit through `upper` and differ only in when: at once,
    // after a resolved promise, or after awaiting a host call. Only the first still runs inside
    // the command, so only its undo step carries the command's title; the others fall back to
    // "Plugin".
    PluginRuntime &plugin = load("function upper() { halvenor.replaceSelection(halvenor.selection().toUpperCase()); }\n"
                                 "halvenor.addCommand(\"upper\", \"Upper\", upper);\n"
                                 "halvenor.addCommand(\"later\", \"Upper Later\", async function () {\n"
                                 "  await Promise.resolve(); upper(); });\n"
                                 "halvenor.addCommand(\"host\", \"Upper After Host\", async function () {\n"
                                 "  await halvenor.importWebPage(); upper(); });\n");
    const struct {
        const char *command;
        const char *undoName;
    } rows[] = {{"upper", "Upper"}, {"later", "Plugin"}, {"host", "Plugin"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        // Selected afresh for each row, because the edit and the undo of the row before may have
        // moved the selection.
        session.pluginSelect({0, 3});
        EXPECT_EQ(plugin.run(QString::fromLatin1(row.command)), std::nullopt);
        // An awaiting command may make its edit only after `run` has returned, so the text is
        // polled while events are processed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.pluginText() == u"ABC"; }, 30'000));
        EXPECT_EQ(undo().undoActionName(), QString::fromLatin1(row.undoName));
        // A single undo has to bring back "abc" and leave nothing more to undo, which also gives
        // the next row the same starting point.
        undo().undo();
        EXPECT_EQ(session.pluginText(), u"abc"_qs);
        EXPECT_FALSE(undo().canUndo()) << "the edit was one step";
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(plugin.log().isEmpty()) << plugin.log().join(u'\n').toStdString();
}

TEST_F(PluginHostEditingTest, aReadOnlyDocumentRefusesEveryEditWithItsName)
{
    open(u"abc"_qs, {1, 1});
    documents.back()->setReadOnly(true);
    documents.back()->applyEditability();
    PluginRuntime &plugin = load("");
    // Let through, each call would change the text: `setText` would empty it, `insert` and
    // `replaceSelection` would give "axbc" at the caret, and `replaceRange` would give "xbc". The
    // unchanged "abc" below therefore covers all four.
    for (const QString &edit : {u"halvenor.setText(\"\")"_qs, u"halvenor.insert(\"x\")"_qs,
                                u"halvenor.replaceSelection(\"x\")"_qs, u"halvenor.replaceRange(0, 1, \"x\")"_qs})
        EXPECT_EQ(outcome(plugin, edit), u"threw: “notes.txt” is read-only."_qs) << edit.toStdString();
    EXPECT_EQ(outcome(plugin, u"halvenor.isReadOnly()"_qs), u"true"_qs);
    EXPECT_EQ(documents.back()->textStorage().string(), u"abc"_qs);
    EXPECT_FALSE(undo().canUndo());
}

// Positions become whole numbers first: NaN reads as 0, fractions are cut towards zero, and values
// too large for 64 bits stop at the nearest end of that range. Reads outside the document then
// answer an empty string, while `setSelection` and `replaceRange` throw, quoting the converted
// numbers: 1e300 is reported as 9223372036854775807.
TEST_F(PluginHostEditingTest, badPositionsAndArgumentsAreReadAsTheEngineWouldAndRefusedSafely)
{
    // Arguments follow JavaScript's own conversions, so `replaceRange(1.9, 0.9, null)` becomes
    // location 1, length 0 and the text "null", giving "anullbc". A conversion that throws passes
    // its own message on and leaves the text alone.
    const struct Row {
        const char *expression;
        QString answer;
        // The text afterwards; "abc" unless given.
        QString textAfter = u"abc"_qs;
    } rows[] = {
        {"halvenor.getRange(NaN, 2)", u"\"ab\""_qs},
        {"halvenor.getRange(-1, 1)", u"\"\""_qs},
        {"halvenor.getRange(0.9, 1.9)", u"\"a\""_qs},
        {"halvenor.getRange(2 ** 53, 0)", u"\"\""_qs},
        {"halvenor.getRange(1, 2 ** 53)", u"\"\""_qs},
        {"halvenor.getRange(1, Number.MAX_VALUE)", u"\"\""_qs},
        {"halvenor.getRange(\"1\", { valueOf: function () { return 2; } })", u"\"bc\""_qs},
        {"halvenor.line(NaN)", u"\"\""_qs},
        {"halvenor.line(1.5)", u"\"abc\""_qs},
        {"halvenor.line(-1)", u"\"\""_qs},
        {"halvenor.line(2 ** 53)", u"\"\""_qs},
        {"halvenor.line(Infinity)", u"\"\""_qs},
        {"halvenor.setSelection(2 ** 53, 0)", u"threw: setSelection(9007199254740992, 0) is outside the document."_qs},
        {"halvenor.setSelection(-1, 0)", u"threw: setSelection(-1, 0) is outside the document."_qs},
        {"halvenor.setSelection(-Infinity, 0)", u"threw: setSelection(-9223372036854775808, 0) is outside the document."_qs},
        {"(halvenor.setSelection(0.5, 2.7), halvenor.selectionRange())", u"{\"location\":0,\"length\":2}"_qs},
        {"halvenor.replaceRange(NaN, -1, \"d\")", u"threw: replaceRange(0, -1) is outside the document."_qs},
        {"halvenor.replaceRange(2 ** 53, 2 ** 53, \"x\")",
         u"threw: replaceRange(9007199254740992, 9007199254740992) is outside the document."_qs},
        {"halvenor.replaceRange(1e300, 1, \"x\")", u"threw: replaceRange(9223372036854775807, 1) is outside the document."_qs},
        {"halvenor.replaceRange(1, 2 ** 63, \"x\")", u"threw: replaceRange(1, 9223372036854775807) is outside the document."_qs},
        {"halvenor.replaceRange(\"1\", \"1\", 5)", u"undefined"_qs, u"a5c"_qs},
        {"halvenor.replaceRange(1.9, 0.9, null)", u"undefined"_qs, u"anullbc"_qs},
        {"halvenor.insert({ toString: function () { return \"T\"; } })", u"undefined"_qs, u"Tabc"_qs},
        {"halvenor.insert({ toString: function () { throw new Error(\"no text\"); } })", u"threw: no text"_qs},
        {"halvenor.replaceRange({ valueOf: function () { throw new Error(\"no number\"); } }, 0, \"x\")", u"threw: no number"_qs},
        {"halvenor.setText(Symbol(\"s\"))", u"threw: Cannot convert a symbol to a string"_qs},
    };
    // One runtime serves every row, although each row opens a document of its own.
    PluginRuntime &plugin = load("");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expression);
        EditorSession &session = open(u"abc"_qs);
        EXPECT_EQ(outcome(plugin, QString::fromUtf8(row.expression)), row.answer);
        EXPECT_EQ(session.pluginText(), row.textAfter);
        // Undo is available exactly when the text changed, so a refused call must not leave an
        // empty step behind.
        EXPECT_EQ(undo().canUndo(), row.textAfter != u"abc") << "one step for an edit, none otherwise";
    }
}

TEST_F(PluginHostEditingTest, aTextPastTheLimitIsRefusedWholeAndOneAtTheLimitIsSet)
{
    const QString tooLong = u"threw: The edit would make “notes.txt” longer than 25,165,824 characters."_qs;
    // Ties the number spelled out in the message to the constant: a changed limit stops the build
    // here instead of failing as a puzzling text mismatch.
    static_assert(PluginEditorAPI::largestText == 25'165'824);
    // A line of "xxxxxxx\n" has 8 characters, and 8 * 3 * 1024 * 1024 is exactly 25,165,824. The
    // second row inserts one more than that beside the 3 already there and is refused; the third
    // replaces those 3 and lands on the limit. A `lengthAfter` of 3 means the text was left alone.
    const struct Row {
        const char *expression;
        QString answer;
        qsizetype lengthAfter;
    } rows[] = {
        {"halvenor.setText(\"x\".repeat(100 * 1024 * 1024))", tooLong, 3},
        {"halvenor.insert(\"xxxxxxx\\n\".repeat(3 * 1024 * 1024) + \"x\")", tooLong, 3},
        // Lines keep the editor's own work small; the limit counts the whole text.
        {"halvenor.replaceRange(0, 3, \"xxxxxxx\\n\".repeat(3 * 1024 * 1024))", u"undefined"_qs, PluginEditorAPI::largestText},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expression);
        EditorSession &session = open(u"abc"_qs, {1, 1});
        // Loaded anew for each row, so the budgets have to be set again on the new runtime's
        // watchdog.
        PluginRuntime &plugin = load("");
        // Making and converting 100 MB takes seconds under load: this is about the host's
        // answer, not about the watchdog's.
        plugin.watchdog().setBudgets(600'000, qint64(64) * 1024 * 1024 * 1024);
        EXPECT_EQ(outcome(plugin, QString::fromUtf8(row.expression)), row.answer);
        EXPECT_EQ(session.pluginText().size(), row.lengthAfter);
        EXPECT_EQ(undo().canUndo(), row.lengthAfter != 3);
        EXPECT_TRUE(plugin.log().isEmpty()) << plugin.log().join(u'\n').toStdString();
    }
    // An edit that does not grow a document already past the limit goes through.
    EditorSession &session = open(u"abc"_qs);
    // Goes straight to the session, where the limit does not apply, to build a text of 25,165,832
    // characters, 8 too many. Swapping one character for another then keeps that length and is
    // accepted.
    ASSERT_TRUE(session.pluginReplace({0, 3}, u"xxxxxxx\n"_qs.repeated(3 * 1024 * 1024 + 1), u"Typing"_qs));
    PluginRuntime &plugin = load("");
    EXPECT_EQ(outcome(plugin, u"halvenor.replaceRange(0, 1, \"y\")"_qs), u"undefined"_qs);
    EXPECT_EQ(outcome(plugin, u"halvenor.getRange(0, 2)"_qs), u"\"yx\""_qs);
}

TEST_F(PluginHostEditingTest, callsAfterTheDocumentClosedAnswerEmptyOrRefuse)
{
    EditorSession &session = open(u"abc"_qs, {1, 1});
    PluginRuntime &plugin = load("");
    EXPECT_EQ(outcome(plugin, u"halvenor.fileName()"_qs), u"\"notes.txt\""_qs);

    // A session torn down while the window still offers it refuses to change.
    session.tearDown();
    // The target is still there, so the refusal comes from the session and reads differently from
    // the "no document open" messages below.
    EXPECT_EQ(outcome(plugin, u"halvenor.setText(\"\")"_qs), u"threw: The edit was refused by the editor."_qs);
    EXPECT_EQ(documents.back()->textStorage().string(), u"abc"_qs);

    // Once the document is closed the window has no editor to offer.
    active = nullptr;
    documents.clear();
    // Reads give neutral answers, with `caretLine` staying at 1 although `lineCount` is 0. Edits
    // throw under their own name, and the missing document is noticed before a bad position:
    // `replaceRange(-1, 0, "x")` does not complain about -1.
    const QList<std::pair<QString, QString>> cases = {
        {u"halvenor.fileName()"_qs, u"\"\""_qs},
        {u"halvenor.filePath()"_qs, u"undefined"_qs},
        {u"halvenor.text()"_qs, u"\"\""_qs},
        {u"halvenor.length()"_qs, u"0"_qs},
        {u"halvenor.lineCount()"_qs, u"0"_qs},
        {u"halvenor.line(1)"_qs, u"\"\""_qs},
        {u"halvenor.selection()"_qs, u"\"\""_qs},
        {u"halvenor.caretLine()"_qs, u"1"_qs},
        {u"halvenor.setSelection(0, 0)"_qs, u"threw: setSelection was called with no document open."_qs},
        {u"halvenor.replaceSelection(\"x\")"_qs, u"threw: replaceSelection was called with no document open."_qs},
        {u"halvenor.replaceRange(-1, 0, \"x\")"_qs, u"threw: replaceRange was called with no document open."_qs},
        {u"halvenor.setText(\"x\")"_qs, u"threw: setText was called with no document open."_qs},
        {u"halvenor.insert(\"x\")"_qs, u"threw: insert was called with no document open."_qs},
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(outcome(plugin, expression), expected) << expression.toStdString();
}

} // namespace
