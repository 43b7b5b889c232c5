/*
 * Runs the find, mark and replace commands against a real workspace, document and editor session,
 * and checks what a user would see. A test opens a text, puts a query and options into the
 * workspace's FindState, calls a command, then reads back the selection, the highlights, the
 * status line, the text and the undo stack. A short search is finished when the command returns,
 * while a long or costly one goes on on a worker, so those tests wait for it to end before reading
 * results. The later tests change the query, the text or the selection during such a search and
 * check that its outcome is dropped.
 */
#include "Editor/FindCommands.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/BufferFind.h"
#include "Core/Find/BufferSearch.h"
#include "Core/Find/FindEngine.h"
#include "Core/Find/FindState.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceTestParts.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSession.h"
#include "Editor/SearchCommands.h"
#include "Platform/CommandRegistry.h"
#include "Platform/UserDefaults.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/ValuePrinting.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A window with one pane showing one document, its session real and shown.
class FindCommandsTest : public IsolatedTest {
protected:
    // The order matters: the base class isolates the test first, and the session factory is in
    // place before a document is opened, because open() fetches an EditorSession for it.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        EditorSession::installAsDocumentSessions();
        // Over the test's own user defaults, which exist only from here on.
        bookmarks = makeTestBookmarkStore();
        // Built last, since it is handed the bookmark store and the library.
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(u"backups"_qs));
    }

    // Undoes SetUp in reverse. The workspace goes while the factory and the isolated environment
    // still exist, and the factory, which is static, is emptied so that it does not reach into the
    // next test.
    void TearDown() override
    {
        workspace.reset();
        DocumentSession::setFactory({});
        IsolatedTest::TearDown();
    }

    // Replaces whatever the workspace showed with one new document and returns its session in the
    // active group. A test may call it repeatedly, as the table-driven ones do; a reference from
    // an earlier call should not be used after the next.
    EditorSession &open(const QString &text, bool readOnly = false)
    {
        auto *document = new EditorDocument(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
        document->textStorage().setString(text);
        // Marks the text just set as the saved one, so that isDirty() starts out false and later
        // tells only of edits made by the test.
        document->recordSavedState();
        document->setReadOnly(readOnly);
        workspace->setDocuments({document});
        // The groups are edited in a local copy, so nothing changes in the workspace until
        // setGroups() puts them back.
        QList<EditorGroup> groups = workspace->groups();
        groups.first().documentIDs = {document->id()};
        groups.first().selectedID = document->id();
        workspace->setGroups(groups);
        EditorSession *session = EditorSession::in(*document, workspace->activeGroupID());
        // A real size and a shown view let the pane lay out its text; the events processed below
        // let that happen before the test goes on.
        session->containerView()->resize(400, 200);
        session->containerView()->show();
        QCoreApplication::processEvents();
        return *session;
    }

    FindState &find() const { return workspace->find(); }
    // A new object for each call, often a temporary gone at the end of the statement. A search
    // that outlives the call is therefore followed through find(), not through the commands
    // object.
    FindCommands commands() const { return FindCommands(*workspace); }

    // Sets the query and the options without starting a search. Of the five flags the first is
    // match case, the third regular expression, the fourth wrap around and the fifth in selection;
    // the default here turns on wrapping alone.
    void search(const QString &query, FindOptions options = FindOptions{false, false, false, true, false})
    {
        find().setQuery(query);
        find().setOptions(options);
    }

    static QString text(EditorSession &editor) { return editor.storage().string(); }
    // The text view's own undo manager, so what is checked is the stack the user's Undo works on.
    static UndoManager &undo(EditorSession &editor) { return *editor.textView()->undoManager(); }
    // Closes the open undo group, as the next turn of the event loop does.
    static void nextEvent() { QCoreApplication::processEvents(); }

    // The store and the library are declared before the workspace that was built over them, so
    // they are destroyed after it even if TearDown() did not run.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
};

// Show Find seeds the query from a short selection and leaves it alone for a long one, while each
// call adds one focus request, even when the panel is already visible.
TEST_F(FindCommandsTest, ShowFindTakesAShortSelectionAsTheQueryAndAsksForFocus)
{
    EditorSession &editor = open(u"abc "_qs + QString(300, u'z'));
    find().setQuery(u"before"_qs);
    editor.setSelectedRange({0, 3});
    commands().showFind(false, SearchScope::currentFile);
    EXPECT_EQ(find().query(), u"abc"_qs);
    EXPECT_TRUE(find().isVisible());
    EXPECT_FALSE(find().showsReplace());
    EXPECT_EQ(find().focusRequests(), 1);

    // Starts after "abc " and covers 200 of the 300 letters z, so a query seeded by mistake would
    // differ from "abc".
    editor.setSelectedRange({4, 200});
    commands().showFind(true, SearchScope::inFiles);
    EXPECT_EQ(find().query(), u"abc"_qs) << "200 units are too many to seed the query";
    EXPECT_TRUE(find().showsReplace());
    EXPECT_EQ(find().scope(), SearchScope::inFiles);
    EXPECT_EQ(find().focusRequests(), 2);

    commands().useSelectionForFind();
    EXPECT_EQ(find().query(), QString(200, u'z')) << "Use Selection for Find has no limit";
    // An empty selection must not wipe the query, so the 200 letters from the step before stay.
    editor.setSelectedRange({2, 0});
    commands().useSelectionForFind();
    EXPECT_EQ(find().query(), QString(200, u'z'));
}

// With wrapping on, a step past either end goes on from the other; with it off, the step fails and
// leaves the selection where it was.
TEST_F(FindCommandsTest, FindNextSelectsTheMatchAndReportsTheCount)
{
    EditorSession &editor = open(u"a a a"_qs);
    // The caret is at the end of the text, so the next match can be found only by wrapping to
    // offset 0. Searching backwards from there wraps again, to the last "a" at 4.
    editor.setSelectedRange({5, 0});
    search(u"a"_qs);
    EXPECT_TRUE(commands().findNext(false));
    EXPECT_EQ(editor.selectedRange(), TextRange(0, 1));
    EXPECT_EQ(find().status(), u"3 matches"_qs);
    EXPECT_TRUE(commands().findNext(true));
    EXPECT_EQ(editor.selectedRange(), TextRange(4, 1));

    // Default options do not wrap. The selection is already the last match, so there is nothing
    // ahead, and the status says so although the text has three matches.
    search(u"a"_qs, FindOptions{});
    EXPECT_FALSE(commands().findNext(false));
    EXPECT_EQ(editor.selectedRange(), TextRange(4, 1));
    EXPECT_EQ(find().status(), u"No matches"_qs);

    // Nothing to look for: nothing happens, not even a status.
    find().setStatus(u"earlier"_qs);
    search(QString());
    EXPECT_FALSE(commands().findNext(false));
    commands().markAll();
    commands().countMatches();
    commands().replaceAll();
    EXPECT_EQ(find().status(), u"earlier"_qs);
}

// open() is not called, so the workspace has no document. Commands that need one return without a
// status, while showing and hiding the panel still work and the query is kept, there being no
// selection to take it from.
TEST_F(FindCommandsTest, WithoutADocumentOnlyTheInterfaceChanges)
{
    search(u"a"_qs);
    EXPECT_FALSE(commands().findNext(false));
    commands().markAll();
    commands().replaceCurrent();
    EXPECT_TRUE(find().status().isEmpty());
    commands().showFind(true, SearchScope::currentFile);
    EXPECT_TRUE(find().isVisible());
    EXPECT_EQ(find().query(), u"a"_qs);
    commands().hideFind();
    EXPECT_FALSE(find().isVisible());
}

// Marks and status are cleared separately: clearMarks() drops both, hideFind() drops the marks but
// keeps the status, and clearFind() empties the query, the replacement, the status and the marks.
TEST_F(FindCommandsTest, MarksStayUntilClearedAndHidingKeepsTheStatus)
{
    EditorSession &editor = open(u"x 😀x x"_qs);
    search(u"x"_qs);
    commands().markAll();
    // Ranges count UTF-16 units. The emoji takes units 2 and 3, so the x after it is at 4, not 3.
    EXPECT_EQ(editor.findHighlightRanges(), (QList<TextRange>{{0, 1}, {4, 1}, {6, 1}}));
    EXPECT_EQ(find().status(), u"Marked 3"_qs);

    commands().countMatches();
    EXPECT_EQ(find().status(), u"3 matches"_qs);
    EXPECT_EQ(editor.findHighlightRanges().size(), 3) << "counting leaves the marks alone";

    commands().clearMarks();
    EXPECT_TRUE(editor.findHighlightRanges().isEmpty());
    EXPECT_TRUE(find().status().isEmpty());

    commands().markAll();
    find().setVisible(true);
    commands().hideFind();
    EXPECT_FALSE(find().isVisible());
    EXPECT_TRUE(editor.findHighlightRanges().isEmpty());
    EXPECT_EQ(find().status(), u"Marked 3"_qs);

    commands().markAll();
    find().setReplacement(u"y"_qs);
    commands().clearFind();
    EXPECT_TRUE(find().query().isEmpty());
    EXPECT_TRUE(find().replacement().isEmpty());
    EXPECT_TRUE(find().status().isEmpty());
    EXPECT_TRUE(editor.findHighlightRanges().isEmpty());
}

// Runs the commands that only look at the text one after another, then checks that none of them
// registered an undo step or made the document dirty.
TEST_F(FindCommandsTest, SearchingNeitherChangesTheTextNorLeavesAnUndoStep)
{
    EditorSession &editor = open(u"one two one"_qs);
    search(u"one"_qs);
    commands().showFind(true, SearchScope::currentFile);
    commands().findNext(false);
    commands().findNext(true);
    commands().markAll();
    commands().countMatches();
    commands().useSelectionForFind();
    commands().clearMarks();
    commands().hideFind();
    // An undo group still open would not be a finished step yet, so the event loop turns once
    // before the stack is read.
    nextEvent();
    EXPECT_FALSE(undo(editor).canUndo());
    EXPECT_FALSE(editor.document().isDirty());
}

// Replace acts only if the selection is exactly a match, and then moves to the next match whether
// or not it replaced anything.
TEST_F(FindCommandsTest, ReplaceTakesAWholeMatchOnlyAndUndoesAsOneStep)
{
    EditorSession &editor = open(u"x xa x"_qs);
    search(u"x"_qs);
    find().setReplacement(u"yy"_qs);
    editor.setSelectedRange({0, 1});
    commands().replaceCurrent();
    EXPECT_EQ(text(editor), u"yy xa x"_qs);
    EXPECT_EQ(editor.selectedRange(), TextRange(3, 1)) << "the caret went after \"yy\", then to the next x";
    nextEvent();
    EXPECT_EQ(undo(editor).undoActionName(), u"Replace"_qs);

    // Selects "xa", which begins with a match but is longer than it. The text stays, and the
    // search goes on from the end of the selection at 5 to the x at 6, passing over the one
    // inside.
    editor.setSelectedRange({3, 2});
    commands().replaceCurrent();
    EXPECT_EQ(text(editor), u"yy xa x"_qs) << "\"xa\" is not a match";
    EXPECT_EQ(editor.selectedRange(), TextRange(6, 1));

    // A single undo restores the first text and empties the stack, which shows that the refused
    // replacement left no step of its own.
    undo(editor).undo();
    EXPECT_EQ(text(editor), u"x xa x"_qs);
    EXPECT_FALSE(undo(editor).canUndo());
}

// One Replace All: the text and settings it starts from, then the text and status expected
// afterwards. The selection matters only where the options limit the search to it.
struct ReplaceAllCase {
    QString text;
    QString query;
    FindOptions options;
    TextRange selection;
    QString replacement;
    QString replaced;
    QString status;
};

// A command the main thread could not finish within its slice (a loaded machine) goes on on the
// worker; what it decides is the same either way.
bool waitUntilSearchEnds(FindState &find)
{
    // False if the search is still running at the deadline. After it ends, the posted events are
    // drained too, so that results queued for the main thread have been applied before the caller
    // checks them.
    return QTest::qWaitFor([&find] { return !find.textSearch().isRunning(); }, EventWaits::deadlineMs)
        && EventWaits::drainPostedEvents();
}

// The cases tell apart a capture reference in a regular expression from the same "$1" taken
// literally in a plain search, count emoji as single matches, keep to the selection ("aaaa" with
// units 1 and 2 selected becomes "abba"), and let "$" match at the end of each of 3000 lines.
TEST_F(FindCommandsTest, ReplaceAllIsOneUndoStep)
{
    const FindOptions plain;
    const FindOptions regex{false, false, true, false, false};
    const FindOptions inSelection{false, false, false, false, true};
    const ReplaceAllCase cases[] = {
        {u"a1b22"_qs, u"(\\d+)"_qs, regex, {}, u"[$1]"_qs, u"a[1]b[22]"_qs, u"Replaced 2 occurrences"_qs},
        {u"a1b"_qs, u"1"_qs, plain, {}, u"[$1]"_qs, u"a[$1]b"_qs, u"Replaced 1 occurrence"_qs},
        {u"😀😀 😀"_qs, u"😀"_qs, plain, {}, u"-"_qs, u"-- -"_qs, u"Replaced 3 occurrences"_qs},
        {u"aaaa"_qs, u"a"_qs, inSelection, {1, 2}, u"b"_qs, u"abba"_qs, u"Replaced 2 occurrences"_qs},
        {QStringLiteral("ab\n").repeated(3000), u"b$"_qs, regex, {}, u"c"_qs, QStringLiteral("ac\n").repeated(3000),
         u"Replaced 3000 occurrences"_qs},
    };
    for (const ReplaceAllCase &testCase : cases) {
        SCOPED_TRACE(testCase.query.toStdString());
        EditorSession &editor = open(testCase.text);
        search(testCase.query, testCase.options);
        find().setReplacement(testCase.replacement);
        editor.setSelectedRange(testCase.selection);
        commands().replaceAll();
        // A fatal check, because the text and the undo stack mean nothing while the replacement
        // may still be pending.
        ASSERT_TRUE(waitUntilSearchEnds(find()));
        EXPECT_EQ(text(editor), testCase.replaced);
        EXPECT_EQ(find().status(), testCase.status);
        EXPECT_TRUE(editor.document().isDirty());
        nextEvent();
        EXPECT_EQ(undo(editor).undoActionName(), u"Replace All"_qs);
        undo(editor).undo();
        EXPECT_EQ(text(editor), testCase.text);
        EXPECT_FALSE(undo(editor).canUndo());
        EXPECT_FALSE(editor.document().isDirty());
    }
}

// The find engine's replacements made one at a time into a plain string, each match's text
// giving way to its own replacement.
QString replacedOneByOne(const QString &text, const QString &query, const FindOptions &options,
                         const QString &replacement)
{
    // The expected text comes from the engine's list of edits, so this checks how the edits are
    // applied to the document, not which matches the engine finds. The ranges refer to the
    // unchanged text, and nullopt means no selection limits them.
    const auto edits = FindEngine::replacements(text, query, options, std::nullopt, replacement);
    EXPECT_TRUE(edits.has_value());
    QString result;
    // The end of the part of the text already dealt with. It relies on edits in ascending order
    // that do not overlap. For "a1b22" with each number put in brackets, it goes from 0 to 2 to 5,
    // and the result grows by "a", "[1]", "b" and "[22]".
    qsizetype kept = 0;
    for (const FindEdit &edit : *edits) {
        result += QStringView(text).sliced(kept, edit.range.location - kept);
        result += edit.text;
        kept = edit.range.end();
    }
    // The rest after the last match; with no edits at all this is the whole text.
    return result + QStringView(text).sliced(kept);
}

// Replace All makes the same text as replacing each match by itself, on the main thread and on
// the worker alike, and with hundreds of matches (where the text is written afresh in one pass)
// as with a few; one undo step puts back the text exactly, and redo the replaced one.
TEST_F(FindCommandsTest, ReplaceAllMakesTheTextOfOneReplacementAtATime)
{
    const FindOptions plain;
    const FindOptions matchCase{true, false, false, false, false};
    const FindOptions regex{false, false, true, false, false};
    // A piece is repeated to make the text, so the same kinds of matches turn up at each size;
    // "what" names the case in the failure trace.
    struct Case {
        const char *what;
        QString piece;
        QString query;
        FindOptions options;
        QString replacement;
    };
    const Case cases[] = {
        {"adjacent matches, longer", u"aaa b\n"_qs, u"a"_qs, plain, u"xyz"_qs},
        {"shorter", u"hello world\n"_qs, u"hello"_qs, plain, u"hi"_qs},
        {"empty replacement", u"a-b--c\n"_qs, u"-"_qs, plain, QString()},
        {"line breaks made", u"one\ntwo\n"_qs, u"tw"_qs, plain, u"2\n\n"_qs},
        {"CRLF", u"line one\r\nline two\r\n"_qs, u"e\r\n"_qs, plain, u"E\n"_qs},
        {"non-BMP", u"😀a😀😀b 𝄞\n"_qs, u"😀"_qs, plain, u"🙂𝄞🙂"_qs},
        {"case", u"Foo foo FOO\n"_qs, u"foo"_qs, matchCase, u"bar"_qs},
        {"regex with captures", u"key=value; a=b\n"_qs, u"(\\w+)=(\\w+)"_qs, regex, u"$2:$1"_qs},
        {"regex across lines", u"ab\ncd\n"_qs, u"b\\ncd?"_qs, regex, u"[$0]"_qs},
    };
    // A few matches, hundreds, and a text too long for the main thread.
    const qsizetype repeats[] = {2, 400, BufferFind::atOnceLength / 8};
    for (const Case &testCase : cases) {
        for (const qsizetype times : repeats) {
            SCOPED_TRACE(testing::Message() << testCase.what << " x" << times);
            const QString original = testCase.piece.repeated(times);
            const QString expected = replacedOneByOne(original, testCase.query, testCase.options, testCase.replacement);
            // Guards against a case whose query matches nothing, which would pass the comparisons
            // below without testing a replacement.
            ASSERT_NE(expected, original);
            EditorSession &editor = open(original);
            search(testCase.query, testCase.options);
            find().setReplacement(testCase.replacement);
            // A caret in the middle shows that Replace All starts from the beginning of the text,
            // not from the caret. It also gives the selection a place that may have to move when
            // the text gets shorter.
            editor.setSelectedRange({original.size() / 2, 0});
            commands().replaceAll();
            ASSERT_TRUE(waitUntilSearchEnds(find()));
            ASSERT_EQ(text(editor), expected);
            EXPECT_TRUE(find().status().startsWith(u"Replaced "_qs)) << find().status().toStdString();
            // The storage's line count must follow the edit. It is one more than the number of
            // line feeds, so a CRLF counts as one break, and a replacement such as "2\n\n" adds
            // lines.
            EXPECT_EQ(editor.storage().lineCount(), expected.count(u'\n') + 1);
            EXPECT_TRUE(editor.selectedRange().fitsIn(expected.size()));
            nextEvent();
            ASSERT_EQ(undo(editor).undoActionName(), u"Replace All"_qs);
            undo(editor).undo();
            ASSERT_EQ(text(editor), original);
            // A long text's saved state is compared by its hash, taken once the edits settle.
            EXPECT_TRUE(QTest::qWaitFor([&editor] { return !editor.document().isDirty(); }, EventWaits::deadlineMs));
            EXPECT_FALSE(undo(editor).canUndo());
            // Redo is checked from a fully undone state, and the last undo shows that the step can
            // be taken back again after a redo.
            undo(editor).redo();
            ASSERT_EQ(text(editor), expected);
            EXPECT_EQ(editor.storage().lineCount(), expected.count(u'\n') + 1);
            undo(editor).undo();
            ASSERT_EQ(text(editor), original);
        }
    }
}

// After a Replace All of every line's word the pane's selection and each bookmark keep their
// own place, and the pane shows the text as it now is; undo and redo bring the bookmarks back
// to the same lines. With a few matches, hundreds, and on the worker.
TEST_F(FindCommandsTest, ReplaceAllLeavesTheSelectionBookmarksAndViewValid)
{
    // A line is 11 units long, so atOnceLength / 10 lines come to about a tenth more than the main
    // thread searches at once.
    for (const qsizetype lines : {qsizetype(40), qsizetype(2000), BufferFind::atOnceLength / 10}) {
        SCOPED_TRACE(testing::Message() << lines << " lines");
        const QString original = u"alpha beta\n"_qs.repeated(lines);
        EditorSession &editor = open(original);
        // Lines count from 1, in ascending order without duplicates; for 40 lines the list is 1,
        // 2, 3, 17, 20, 39 and 40. It takes in the first and the last word line, where a shift in
        // offsets would show at its smallest and its largest.
        const QList<qint64> bookmarked = {1, 2, 3, 17, lines / 2, lines - 1, lines};
        editor.document().setBookmarkedLines(bookmarked);
        ASSERT_EQ(editor.document().bookmarkedLines(), bookmarked);
        // Selects "beta" in the middle of the text. With 40 lines that is 11 * 20 + 6 = 226, and
        // after the replacement, with lines of 8 units, the same word is at 8 * 20 + 6 = 166.
        editor.setSelectedRange({11 * (lines / 2) + 6, 4});
        search(u"beta"_qs);
        find().setReplacement(u"b"_qs);
        commands().replaceAll();
        ASSERT_TRUE(waitUntilSearchEnds(find()));
        const QString expected = u"alpha b\n"_qs.repeated(lines);
        ASSERT_EQ(text(editor), expected);
        EXPECT_EQ(find().status(), u"Replaced %1 occurrences"_qs.arg(lines));
        EXPECT_EQ(editor.selectedRange(), TextRange(8 * (lines / 2) + 6, 1)) << "the match selected is its new text";
        EXPECT_EQ(editor.document().bookmarkedLines(), bookmarked);
        for (const qint64 offset : editor.document().bookmarkOffsets())
            EXPECT_EQ(offset % 8, 0) << "a line's start: " << offset;
        // The pane lays out and paints the new text to its end.
        editor.scroll(expected.size());
        editor.containerView()->repaint();
        // The last "b" stands just before the final line feed, so reading it back shows that
        // selection and storage agree at the very end of the shortened text.
        editor.setSelectedRange({expected.size() - 2, 1});
        EXPECT_EQ(editor.storage().substring(editor.selectedRange()).value_or(QString()), u"b"_qs);

        nextEvent();
        undo(editor).undo();
        ASSERT_EQ(text(editor), original);
        EXPECT_EQ(editor.document().bookmarkedLines(), bookmarked);
        // After an undo the selection need only lie within the text; its exact place is left open,
        // unlike that of the bookmarks.
        EXPECT_TRUE(editor.selectedRange().fitsIn(original.size()));
        for (const qint64 offset : editor.document().bookmarkOffsets())
            EXPECT_EQ(offset % 11, 0) << "a line's start: " << offset;
        undo(editor).redo();
        ASSERT_EQ(text(editor), expected);
        EXPECT_EQ(editor.document().bookmarkedLines(), bookmarked);
        EXPECT_TRUE(editor.selectedRange().fitsIn(expected.size()));
        undo(editor).undo();
        EXPECT_EQ(editor.document().bookmarkedLines(), bookmarked);
    }
}

// Replace All changes nothing and says why, whereas Replace skips the edit and still steps to the
// next match, so its status is the usual count.
TEST_F(FindCommandsTest, AReadOnlyDocumentReportsThatNothingWasReplaced)
{
    EditorSession &editor = open(u"x x x"_qs, true);
    ASSERT_FALSE(editor.textView()->isEditable());
    search(u"x"_qs);
    find().setReplacement(u"y"_qs);
    commands().replaceAll();
    EXPECT_EQ(text(editor), u"x x x"_qs);
    EXPECT_EQ(find().status(), u"Nothing replaced: the document is read-only"_qs);

    editor.setSelectedRange({0, 1});
    commands().replaceCurrent();
    EXPECT_EQ(text(editor), u"x x x"_qs);
    EXPECT_EQ(editor.selectedRange(), TextRange(2, 1)) << "refused, it still moves on";
    EXPECT_EQ(find().status(), u"3 matches"_qs);
    nextEvent();
    EXPECT_FALSE(undo(editor).canUndo());
}

// Creates each action for a given workspace and triggers some of them, so the path from the
// registered command to the pane is covered, not just FindCommands by itself.
TEST_F(FindCommandsTest, TheSearchCommandsActOnTheWindowTheirItemWasMadeFor)
{
    CommandRegistry registry;
    registerSearchCommands(registry);
    EditorSession &editor = open(u"one two one"_qs);
    const QString ids[] = {u"search.find"_qs, u"search.replace"_qs, u"search.findNext"_qs,
                           u"search.findPrevious"_qs, u"search.useSelectionForFind"_qs, u"search.markAll"_qs,
                           u"search.clearMarks"_qs, u"search.clearSearchField"_qs};
    QObject window;
    for (const QString &id : ids)
        EXPECT_NE(registry.createAction(id, workspace.get(), &window), nullptr) << id.toStdString();
    EXPECT_EQ(registry.find(u"search.findPrevious"_qs)->shortcuts.first(), QKeySequence(u"Ctrl+Shift+G"_qs));
    EXPECT_EQ(registry.find(u"search.replace"_qs)->shortcuts.first(), QKeySequence(u"Ctrl+Alt+F"_qs));

    // Selects "two", which the find command takes as the query. The next step then looks for "one"
    // from the end of that selection at 7, and so selects the second one at 8.
    editor.setSelectedRange({4, 3});
    registry.createAction(u"search.find"_qs, workspace.get(), &window)->trigger();
    EXPECT_EQ(find().query(), u"two"_qs);
    EXPECT_TRUE(find().isVisible());
    find().setQuery(u"one"_qs);
    registry.createAction(u"search.findNext"_qs, workspace.get(), &window)->trigger();
    EXPECT_EQ(editor.selectedRange(), TextRange(8, 3));
    EXPECT_EQ(find().status(), u"2 matches"_qs);
}

// Longer than the main thread searches at once, with more matches than the count goes to.
QString workerLengthText()
{
    // The repeated piece is 11 units long, so the division alone gives about atOnceLength units
    // and the added 10'000 pieces take the text clearly past it.
    return QStringLiteral("needle hay ").repeated(BufferFind::atOnceLength / 11 + 10'000);
}

// Backtracks without end on a line of "a" that does not end where the expression wants it to.
const QString backtrackingText = QString(64, u'a') + u"b\n"_qs;
// The nested repeat can divide a run of n letters into groups in 2^(n-1) ways: 4 for "aaa", 2^63
// for the 64 here. The "b" after the run makes each of them fail, so a short text is enough to
// outlast the time allowed.
const QString backtrackingQuery = u"(a+)+$"_qs;
const FindOptions wrappingRegex{false, false, true, true, false};

// The main thread leaves a long text to the worker, and shows what it has found so far.
TEST_F(FindCommandsTest, ALongTextIsCountedAndMarkedOnAWorker)
{
    EditorSession &editor = open(workerLengthText());
    search(u"needle"_qs);
    QStringList statuses;
    // Ties the connection to this scope. It is declared after the list the lambda writes to, so it
    // is destroyed first and no later status change can reach a list that is gone.
    QObject listening;
    QObject::connect(&find(), &FindState::statusChanged, &listening, [&] { statuses.append(find().status()); });
    commands().countMatches();
    EXPECT_EQ(find().status(), u"Searching…"_qs) << "the main thread did not count";
    ASSERT_TRUE(waitUntilSearchEnds(find()));
    EXPECT_EQ(find().status(), u"100000 matches"_qs);
    // Leaves out the first status, "Searching…", and the last, the final count; those in between
    // must be running counts, which end in an ellipsis.
    for (const QString &status : statuses.mid(1, statuses.size() - 2))
        EXPECT_TRUE(status.endsWith(u"matches…"_qs)) << status.toStdString();

    commands().markAll();
    EXPECT_TRUE(editor.findHighlightRanges().isEmpty());
    ASSERT_TRUE(waitUntilSearchEnds(find()));
    EXPECT_EQ(find().status(), u"Marked 20000"_qs);
    EXPECT_EQ(editor.findHighlightRanges().size(), 20'000);
    // Marking stops at 20,000 matches, taken from the start of the text. The last of them is
    // number 19,999 counted from 0, at 11 units each.
    EXPECT_EQ(editor.findHighlightRanges().last(), TextRange(19'999 * 11, 6));

    // The caret is behind the last "needle", so the step wraps to the first one. It is selected
    // before the call returns, and only the total is left to the worker.
    editor.setSelectedRange({editor.storage().length() - 5, 0});
    EXPECT_TRUE(commands().findNext(false)) << "the next match is near: selected at once";
    EXPECT_EQ(editor.selectedRange(), TextRange(0, 6));
    ASSERT_TRUE(waitUntilSearchEnds(find()));
    EXPECT_EQ(find().status(), u"100000 matches"_qs);
}

// What the worker found for a query or a text that has changed since is dropped.
TEST_F(FindCommandsTest, ANewQueryOrAnEditStopsTheSearchAndItsResultsAreDropped)
{
    EditorSession &editor = open(workerLengthText());
    search(u"needle"_qs);
    commands().countMatches();
    ASSERT_TRUE(find().textSearch().isRunning());
    // Setting another query stops the search and clears its status at once. The events drained
    // afterwards give a result already on its way the chance to show up, which it must not.
    find().setQuery(u"hay"_qs);
    EXPECT_FALSE(find().textSearch().isRunning());
    EXPECT_TRUE(find().status().isEmpty());
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(find().status().isEmpty()) << "the count of \"needle\" never arrives";

    // An edit stops the count, which is taken again on the new text once the typing settles.
    commands().countMatches();
    ASSERT_TRUE(find().textSearch().isRunning());
    ASSERT_TRUE(editor.replace(TextRange{0, editor.storage().length()}, u"hay hay"_qs, u"Typing"_qs));
    EXPECT_TRUE(find().status().isEmpty());
    // Waits for the status and not for the search to end, because right after the edit no search
    // is running: the new count starts only later.
    ASSERT_TRUE(QTest::qWaitFor([this] { return find().status() == u"2 matches"_qs; }, EventWaits::deadlineMs));

    // A search the main thread gave up on goes on on the worker and ends as it would have.
    editor.replace(TextRange{0, editor.storage().length()}, backtrackingText, u"Typing"_qs);
    search(backtrackingQuery, wrappingRegex);
    commands().countMatches();
    EXPECT_EQ(find().status(), u"Searching…"_qs);
    ASSERT_TRUE(waitUntilSearchEnds(find()));
    EXPECT_EQ(find().status(), u"The search took too long and was stopped"_qs);
}

// Here the step itself is left to the worker, so findNext() returns false without knowing yet
// whether there is a match. Left alone, the search ends with its time-out message; if the
// selection moves meanwhile, it ends without a status and the new selection stays.
TEST_F(FindCommandsTest, AStepTheWorkerTakesIsDroppedWhenTheSelectionMoves)
{
    EditorSession &editor = open(backtrackingText);
    search(backtrackingQuery, wrappingRegex);
    editor.setSelectedRange({3, 0});
    EXPECT_FALSE(commands().findNext(false));
    EXPECT_EQ(find().status(), u"Searching…"_qs);
    ASSERT_TRUE(waitUntilSearchEnds(find()));
    EXPECT_EQ(find().status(), u"The search took too long and was stopped"_qs);

    EXPECT_FALSE(commands().findNext(false));
    editor.setSelectedRange({5, 1});
    ASSERT_TRUE(waitUntilSearchEnds(find()));
    EXPECT_EQ(editor.selectedRange(), TextRange(5, 1));
    EXPECT_TRUE(find().status().isEmpty());
}

// While the worker searches, the document keeps its text; the edits are applied together at the
// end, and only if the text is still the one that was searched.
TEST_F(FindCommandsTest, ReplaceAllOnAWorkerIsOneUndoStepUnlessTheTextChanges)
{
    // Long enough for the worker, with few matches: the edit, not the search, is what is tested.
    const QString original = QString(BufferFind::atOnceLength, u'-') + u" hay needle hay"_qs;
    EditorSession &editor = open(original);
    search(u"hay"_qs);
    find().setReplacement(u"straw"_qs);
    commands().replaceAll();
    EXPECT_EQ(find().status(), u"Searching…"_qs);
    EXPECT_EQ(text(editor), original);
    ASSERT_TRUE(waitUntilSearchEnds(find()));
    const qsizetype count = original.count(u"hay"_qs);
    EXPECT_EQ(find().status(), BufferFind::replacedText(count));
    // QString::replace() changes the string it is called on, so it works on a copy and the
    // original stays available for the undo check.
    EXPECT_EQ(text(editor), QString(original).replace(u"hay"_qs, u"straw"_qs));
    nextEvent();
    EXPECT_EQ(undo(editor).undoActionName(), u"Replace All"_qs);
    undo(editor).undo();
    EXPECT_EQ(text(editor), original);

    commands().replaceAll();
    // Typing a single letter at the start, away from the matches, is enough to void the whole
    // replacement. The typed letter stays, and both words keep their old text.
    ASSERT_TRUE(editor.replace(TextRange{0, 0}, u"x"_qs, u"Typing"_qs));
    ASSERT_TRUE(waitUntilSearchEnds(find()));
    EXPECT_EQ(find().status(), u"Nothing replaced: the text changed during the search"_qs);
    EXPECT_EQ(text(editor), u"x"_qs + original);
}

} // namespace
