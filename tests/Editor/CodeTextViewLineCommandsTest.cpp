/*
 * Runs the line and selection commands of CodeTextView on short marked texts and compares the
 * text, the selection and the undo step with what is expected. In a row the first string is the
 * state before and the second the state after, with | for a caret and ‹ › around a selection. The
 * third names the undo step, or is null where the command must change nothing and leave no step.
 * The tables run each command through a direct call; the later tests reach the commands by key
 * press, in a read-only view and on a document loaded from a CRLF file.
 */
#include "Editor/CodeTextView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Core/TextFiles/TextFileIO.h"
#include "Editor/CaseConversion.h"
#include "support/IsolatedTest.h"

#include "EditingCase.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Fields other than the id and the three markers keep their defaults. An empty marker means that
// the language has no such comment, which the block comment test uses to reach the fallback and
// the refusals.
LanguageDefinition commentedLanguage(const QString &line, const QString &start, const QString &end)
{
    LanguageDefinition language;
    language.id = QStringLiteral("test");
    language.commentLine = line;
    language.commentStart = start;
    language.commentEnd = end;
    return language;
}

// Lives at namespace scope so that the command lambdas can use it without a capture.
const LanguageDefinition cLike = commentedLanguage(QStringLiteral("//"), QStringLiteral("/*"), QStringLiteral("*/"));

TEST(CodeTextViewLineCommandsTest, ToggleLineComment)
{
    // The token goes after each line's own indentation, not into the first column, and the
    // selection afterwards covers the whole lines, with their newline where they have one.
    // Uncommenting takes the token and a single space: "  //  a" has two spaces before the token
    // and two after it, so three stay in front of the a. A token later in the line, as in "x = 1
    // // y", does not make it a commented line.
    expectEditingCases(
        {
            {"    foo|", "‹    // foo›", "Toggle Comment"},
            {"‹    // foo›", "‹    foo›", "Toggle Comment"},
            {"//foo|", "‹foo›", "Toggle Comment"},
            // One line not commented: every line gets the token, the commented ones too.
            {"‹// a\nx›", "‹// // a\n// x›", "Toggle Comment"},
            // Blank lines neither stop uncommenting nor get a token.
            {"‹// a\n\n  \n  // b\n›", "‹a\n\n  \n  b\n›", "Toggle Comment"},
            {"‹a\n\n  b›", "‹// a\n\n  // b›", "Toggle Comment"},
            // The token is taken from where it is, with one space after it.
            {"x = 1 // y|", "‹// x = 1 // y›", "Toggle Comment"},
            {"  //  a|", "‹   a›", "Toggle Comment"},
            // Several carets: their lines, together.
            {"a|\nb\nc|", "‹// a\n›b\n‹// c›", "Toggle Comment"},
            {"// a|\nb\n// c|", "‹a\n›b\n‹c›", "Toggle Comment"},
            {"😀|x\n", "‹// 😀x\n›", "Toggle Comment"},
            // Blank lines alone are rewritten to themselves, still as a step.
            {"a\n|", "a\n|", "Toggle Comment"},
            {"|", "|", "Toggle Comment"},
        },
        [](CodeTextView &view) { view.toggleLineComment(cLike); });
}

TEST(CodeTextViewLineCommandsTest, ToggleBlockComment)
{
    expectEditingCases(
        {
            {"‹/* a */›", "‹ a ›", "Toggle Block Comment"},
            {"‹x›", "‹/*x*/›", "Toggle Block Comment"},
            // Markers that overlap leave nothing.
            {"‹/*/›", "|", "Toggle Block Comment"},
            {"a‹😀›b", "a‹/*😀*/›b", "Toggle Block Comment"},
            {"‹a›\n‹b›", "‹/*a*/›\n‹/*b*/›", "Toggle Block Comment"},
            {"ab|", "ab|", nullptr},
        },
        [](CodeTextView &view) { view.toggleBlockComment(cLike); });
    // Without a line token the line command is the block command.
    expectEditingCases({{"‹x›", "‹<!--x-->›", "Toggle Block Comment"}}, [](CodeTextView &view) {
        view.toggleLineComment(commentedLanguage({}, QStringLiteral("<!--"), QStringLiteral("-->")));
    });
    // Without block markers nothing happens (but a beep).
    for (const LanguageDefinition &language :
         {commentedLanguage(QStringLiteral("#"), {}, {}), commentedLanguage({}, {}, {})}) {
        // The first language does have a line token, yet the block command does not use it: the
        // fallback goes from line to block and never back.
        expectEditingCases({{"‹x›", "‹x›", nullptr}}, [&](CodeTextView &view) { view.toggleBlockComment(language); });
    }
    // Takes the fallback to its end: with no line token the block command is tried, and with no
    // block markers either the text stays as it is and no step is made.
    expectEditingCases({{"‹x›", "‹x›", nullptr}},
                       [](CodeTextView &view) { view.toggleLineComment(LanguageDefinition::plainText()); });
}

TEST(CodeTextViewLineCommandsTest, DuplicateSelectionOrLine)
{
    // A caret lands in the lower copy at its old column: in "ab|c" it moves from offset 2 to 6,
    // past the four characters of "abc" and its newline. A selection stays on the upper text while
    // the copy goes in right behind it. Text inserted for one selection shifts the later ones: in
    // the last row the c moves from offset 3 to 4. The last line needs a newline put before its
    // copy, and the text still ends without one.
    expectEditingCases(
        {
            {"a\nb|", "a\nb\nb|", "Duplicate Line"},
            {"ab|c\nd", "abc\nab|c\nd", "Duplicate Line"},
            {"|", "\n|", "Duplicate Line"},
            {"a\n|", "a\n\n|", "Duplicate Line"},
            {"😀|x", "😀x\n😀|x", "Duplicate Line"},
            {"x‹bc›y", "x‹bc›bcy", "Duplicate Selection"},
            {"‹a\n›b", "‹a\n›a\nb", "Duplicate Selection"},
            // Several carets: each line once, each caret into its lower copy.
            {"a|\nb|", "a\na|\nb\nb|", "Duplicate Line"},
            {"a|b|", "ab\na|b|", "Duplicate Line"},
            {"‹a›b ‹c›", "‹a›ab ‹c›c", "Duplicate Selection"},
        },
        [](CodeTextView &view) { view.duplicateSelectionOrLine(); });
}

TEST(CodeTextViewLineCommandsTest, DeleteCurrentLine)
{
    // A line goes together with the newline that ends it. The last line has none, and the newline
    // before it stays, so "a\nb" becomes "a\n" with the caret on an empty last line. A selection
    // that ends at the start of a line does not take that line: "‹a\n›b" keeps the b.
    expectEditingCases(
        {
            {"only|", "|", "Delete Line"},
            {"a\nb|", "a\n|", "Delete Line"},
            {"a\n|b\nc", "a\n|c", "Delete Line"},
            {"‹a\nb›\nc", "|c", "Delete Line"},
            {"‹a\n›b", "|b", "Delete Line"},
            {"a|\nb\nc|", "|b\n|", "Delete Line"},
            {"x\n😀|\n", "x\n|", "Delete Line"},
        },
        [](CodeTextView &view) { view.deleteCurrentLine(); });
}

TEST(CodeTextViewLineCommandsTest, MoveLine)
{
    // Moving the last line means that the newline has to change sides: "a\nb" becomes "b\na",
    // still three characters with the newline in the middle. Each separate block swaps with the
    // line above it, and the caret or selection travels with its line. The first line has nothing
    // above it, so no step is made. The empty line after a final newline can be moved up like any
    // other.
    expectEditingCases(
        {
            {"a\nb|", "b|\na", "Move Line Up"},
            {"a\nb|\n", "b|\na\n", "Move Line Up"},
            {"a|\nb", "a|\nb", nullptr},
            {"x\n‹a\nb›\ny", "‹a\nb›\nx\ny", "Move Line Up"},
            {"a\nb|\nc\nd|", "b|\na\nd|\nc", "Move Line Up"},
            {"a\n😀|x", "😀|x\na", "Move Line Up"},
            {"a\n|", "|\na", "Move Line Up"},
        },
        [](CodeTextView &view) { view.moveLine(true); });
    // Down is not quite the mirror of up. The empty line after a final newline is no line to swap
    // with, so "a\nb|\n" stays as it is, although that same empty line may itself be moved up.
    expectEditingCases(
        {
            {"a|\nb", "b\na|", "Move Line Down"},
            {"a|\nb\n", "b\na|\n", "Move Line Down"},
            {"a\nb|", "a\nb|", nullptr},
            {"a\nb|\n", "a\nb|\n", nullptr},
            {"‹a\nb›\nx", "x\n‹a\nb›", "Move Line Down"},
            {"a|\nb\nc|\nd", "b\na|\nd\nc|", "Move Line Down"},
            {"😀|x\na", "a\n😀|x", "Move Line Down"},
        },
        [](CodeTextView &view) { view.moveLine(false); });
}

TEST(CodeTextViewLineCommandsTest, JoinLines)
{
    // The spaces at the end of one line and the indentation of the next become a single space. A
    // bare caret pulls in the following line, but a selection joins just the lines it touches: in
    // "  ‹ab›  \nc" the c stays on its own line and the selected line merely loses its outer
    // spaces. An empty line after the final newline is not joined, so that row makes no step.
    expectEditingCases(
        {
            {"  a|  \n  b\nc", "a b|\nc", "Join Lines"},
            {"a|", "a|", nullptr},
            {"a\nb|\n", "a\nb|\n", nullptr},
            // Blank lines go, and so does the first line's indentation.
            {"‹  a  \n\n  b  ›\nc", "‹a b\n›c", "Join Lines"},
            // The selection is not set by the command: it follows the edit.
            {"  ‹ab›  \nc", "ab‹\n›c", "Join Lines"},
            {"a|\nb\nc|\nd", "a| b\nc| d", "Join Lines"},
            {"😀|\n😀", "😀| 😀", "Join Lines"},
        },
        [](CodeTextView &view) { view.joinLines(); });
}

TEST(CodeTextViewLineCommandsTest, IndentAndOutdent)
{
    // Empty lines are indented too, unlike in commenting, where they get no token. The empty line
    // behind the newline that ends a selection is left out, so "‹a\n\nb\n›" gets three indents and
    // not four.
    expectEditingCases(
        {
            {"x|", "‹    x›", "Indent"},
            {"a\n|", "a\n‹    ›", "Indent"},
            {"‹a\n\nb\n›", "‹    a\n    \n    b\n›", "Indent"},
            {"a|\nb\nc|", "‹    a\n›b\n‹    c›", "Indent"},
        },
        [](CodeTextView &view) { view.indentSelection(); });
    // The last argument prepares the session before the command runs; here it makes one level a
    // tab instead of four spaces.
    expectEditingCases({{"x|", "‹\tx›", "Indent"}}, [](CodeTextView &view) { view.indentSelection(); },
                       [](TestSession &session) { session.view->setUsesSpacesForTabs(false); });
    // One level at most goes from each line: a tab, or up to four spaces. Six spaces leave two,
    // and two spaces leave none. Lines in a selection are measured one by one, and a step is made
    // as long as one of them changes.
    expectEditingCases(
        {
            {"\t    x|", "‹    x›", "Outdent"},
            {"  x|", "‹x›", "Outdent"},
            {"      x|", "‹  x›", "Outdent"},
            {"x|", "x|", nullptr},
            {"‹    a\n  b\nc›", "‹a\nb\nc›", "Outdent"},
        },
        [](CodeTextView &view) { view.outdentSelection(); });
}

TEST(CodeTextViewLineCommandsTest, ListsOfLines)
{
    const auto ascending = [](CodeTextView &view) { view.sortSelectedLines(true); };
    // Digits compare as numbers, so item2 comes before item10, and case is ignored. A bare caret
    // sorts the whole text, a selection its own lines. The newline at the end stays there:
    // "b\na\n" must not bring an empty line to the top. Lines already in order give no step.
    expectEditingCases(
        {
            {"item10\nitem2\nItem1|", "‹Item1\nitem2\nitem10›", "Sort Lines"},
            {"b\na\n|", "‹a\nb\n›", "Sort Lines"},
            // Lines equal but for case keep their order.
            {"B\nb\na|", "‹a\nB\nb›", "Sort Lines"},
            {"z\n‹b\na›\nc", "z\n‹a\nb\n›c", "Sort Lines"},
            {"a\nb|", "a\nb|", nullptr},
            {"|", "|", nullptr},
        },
        ascending);
    // Descending order is not the ascending result read backwards. That would give b, B, a, but
    // equal lines keep their order here too, so B stays before b.
    expectEditingCases(
        {
            {"a\nb\nc|", "‹c\nb\na›", "Sort Lines"},
            {"a\nB\nb|", "‹B\nb\na›", "Sort Lines"},
        },
        [](CodeTextView &view) { view.sortSelectedLines(false); });
    // The first of several equal lines stays, in its old place. An accented letter written as one
    // character equals the same letter followed by a combining accent, so the second line goes. A
    // space at the end of a line makes it a different line.
    expectEditingCases(
        {
            {"b\na\nb\na|", "‹b\na›", "Remove Duplicate Lines"},
            {"\u00e9\ne\u0301\nE|", "‹\u00e9\nE›", "Remove Duplicate Lines"},
            {"a \na\n|", "a \na\n|", nullptr},
        },
        [](CodeTextView &view) { view.removeDuplicateLines(); });
    // A line of spaces, tabs or no-break spaces counts as empty, so two lines go here and the
    // final newline stays.
    expectEditingCases(
        {
            {"a\n\n \t\u00a0\nb\n|", "‹a\nb\n›", "Remove Empty Lines"},
            {"a\nb|", "a\nb|", nullptr},
        },
        [](CodeTextView &view) { view.removeEmptyLines(); });
}

TEST(CodeTextViewLineCommandsTest, ConvertCase)
{
    // The inner lambda runs after this one has returned, so it must hold copies of the function
    // pointer and the name; references to the parameters would dangle.
    const auto convert = [](QString (*conversion)(QStringView), const char *name) {
        return [=](CodeTextView &view) { view.convertCase(conversion, QString::fromUtf8(name)); };
    };
    // The result may be longer than the source: six letters become seven, and the selection has to
    // grow with them. A caret alone converts nothing.
    expectEditingCases({{"‹straße›", "‹STRASSE›", "Uppercase"}, {"abc|", "abc|", nullptr}},
                       convert(CaseConversion::uppercased, "Uppercase"));
    expectEditingCases({{"‹ÀB› ‹C›", "‹àb› ‹c›", "Lowercase"}}, convert(CaseConversion::lowercased, "Lowercase"));
    // Letters after the first of a word are lowered, and an apostrophe does not begin a new word,
    // so the t in "don't" stays small.
    expectEditingCases({{"‹hello wORLD\ndon't›", "‹Hello World\nDon't›", "Capitalize"}},
                       convert(CaseConversion::capitalized, "Capitalize"));
    // Digits and emoji pass through unchanged, and a combining accent stays attached to its letter
    // while the letter's case changes.
    expectEditingCases({{"‹aB1 ç›", "‹Ab1 Ç›", "Invert Case"}, {"‹😀e\u0301›", "‹😀E\u0301›", "Invert Case"}},
                       convert(CaseConversion::invertedCase, "Invert Case"));
}

// The commands are reached from their keys, the comment commands with the document's language.
TEST(CodeTextViewLineCommandsTest, KeysRunTheCommands)
{
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        EditingCase editing;
    };
    // Shift with the slash key may arrive as a question mark or as a slash, depending on layout
    // and platform, so both must lead to the block command.
    const Row rows[] = {
        {Qt::Key_Slash, Qt::ControlModifier, {"a|", "‹// a›", "Toggle Comment"}},
        {Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, {"‹a›", "‹/*a*/›", "Toggle Block Comment"}},
        {Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier, {"‹a›", "‹/*a*/›", "Toggle Block Comment"}},
        {Qt::Key_D, Qt::ControlModifier, {"a|", "a\na|", "Duplicate Line"}},
        {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, {"a\nb|", "a\n|", "Delete Line"}},
        {Qt::Key_Up, Qt::AltModifier, {"a\nb|", "b|\na", "Move Line Up"}},
        {Qt::Key_Up, Qt::ControlModifier | Qt::MetaModifier, {"a\nb|", "b|\na", "Move Line Up"}},
        {Qt::Key_Down, Qt::AltModifier, {"a|\nb", "b\na|", "Move Line Down"}},
        {Qt::Key_J, Qt::ControlModifier, {"a|\nb", "a| b", "Join Lines"}},
        {Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier, {"‹ab›", "‹AB›", "Uppercase"}},
        {Qt::Key_U, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, {"‹ab›", "‹AB›", "Uppercase"}},
        {Qt::Key_U, Qt::ControlModifier | Qt::AltModifier, {"‹AB›", "‹ab›", "Lowercase"}},
    };
    for (const Row &row : rows) {
        // A key press carries no language, so the setup gives the buffer the one from which the
        // comment rows take their markers.
        expectEditingCase(
            row.editing, [&](CodeTextView &view) { QTest::keyClick(&view, row.key, row.modifiers); },
            [](TestSession &session) { session.buffer.setLanguage(cLike); });
    }
}

TEST(CodeTextViewLineCommandsTest, InsertSwitchesTheDocumentsOverwriteMode)
{
    TestSession session(QStringLiteral("abc"));
    // A second pane on the same text, undo manager and session.
    CodeTextView other(&session.storage, &session.undoManager);
    other.setSession(&session);
    session.view->setSelectedRange(TextRange{0, 0});
    QTest::keyClick(session.view, Qt::Key_Insert);
    EXPECT_TRUE(session.buffer.overwriteMode());
    // Overwriting turns "abc" into "xbc"; inserting would have given "xabc".
    QTest::keyClicks(session.view, QStringLiteral("x"));
    EXPECT_EQ(session.storage.string(), QStringLiteral("xbc"));
    // A mode held by each pane would be switched on here for the first time; the shared one is
    // switched off.
    QTest::keyClick(&other, Qt::Key_Insert);
    EXPECT_FALSE(session.buffer.overwriteMode()) << "the mode is the document's, in every pane";
}

// A read-only pane refuses every command: no text, selection or history changes.
TEST(CodeTextViewLineCommandsTest, ReadOnlyViewRefusesEveryCommand)
{
    const ViewCommand commands[] = {
        [](CodeTextView &v) { v.toggleLineComment(cLike); }, [](CodeTextView &v) { v.toggleBlockComment(cLike); },
        [](CodeTextView &v) { v.duplicateSelectionOrLine(); }, [](CodeTextView &v) { v.deleteCurrentLine(); },
        [](CodeTextView &v) { v.moveLine(true); },          [](CodeTextView &v) { v.moveLine(false); },
        [](CodeTextView &v) { v.joinLines(); },             [](CodeTextView &v) { v.indentSelection(); },
        [](CodeTextView &v) { v.outdentSelection(); },      [](CodeTextView &v) { v.sortSelectedLines(true); },
        [](CodeTextView &v) { v.removeDuplicateLines(); },  [](CodeTextView &v) { v.removeEmptyLines(); },
        [](CodeTextView &v) { v.convertCase(CaseConversion::uppercased, QStringLiteral("Uppercase")); },
    };
    for (const ViewCommand &command : commands) {
        // The selection has lines above and below it, indentation to remove and a repeated line.
        // Moving, joining, outdenting and removing duplicates would thus have work to do, and the
        // null step shows a refusal.
        expectEditingCase({"  b\n‹  a\n  a›\n\nc", "  b\n‹  a\n  a›\n\nc", nullptr}, command,
                          [](TestSession &session) { session.view->setEditable(false); });
    }
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the test that needs pathFor has
// its own.
class CodeTextViewLineEndingsTest : public IsolatedTest {};

// A file with CRLF line ends holds "\n" inside; the commands never bring a "\r" in, and the file
// is written back with CRLF throughout.
TEST_F(CodeTextViewLineEndingsTest, CrlfFilesKeepTheirLineEndsThroughLineCommands)
{
    const QString path = pathFor(QStringLiteral("lines.txt"));
    QFile file(path);
    // Opened without the Text flag, so the bytes reach the disk exactly as written below.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("  b\r\na\r\nc");
    // Closing flushes the data; the load that follows would otherwise risk reading an incomplete
    // file.
    file.close();
    const std::expected<LoadedFile, TextFileError> loaded = TextFileIO::load(path);
    ASSERT_TRUE(loaded.has_value());
    EditorDocument document(QUuid::createUuid(), QUrl::fromLocalFile(path), *loaded);
    CodeTextView view(&document.textStorage(), &document.documentUndoManager());
    view.setSelectedRange(TextRange{0, 0});
    // Duplicating gives "  b\n  b\na\nc" with the caret in the second line, moving down gives "
    // b\na\n  b\nc", and joining gives "  b\na\nb c". Each command starts from the caret that the
    // one before it left.
    view.duplicateSelectionOrLine();
    view.moveLine(false);
    view.joinLines();
    view.setSelectedRange(TextRange{0, document.textStorage().length()});
    view.toggleLineComment(cLike);
    EXPECT_EQ(document.textStorage().string(), QStringLiteral("  // b\n// a\n// b c"));
    ASSERT_TRUE(document.save().has_value());
    // Again without the Text flag, which would turn the CRLF pairs into plain newlines and hide
    // what was saved.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("  // b\r\n// a\r\n// b c"));
}

} // namespace
