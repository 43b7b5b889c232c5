/*
 * Checks that the highlighter leaves a text in the colours and line states that a scan from the
 * top would give, whatever edits came before. A test usually builds a document, edits it, runs a
 * pass over the visible range and compares colours, since an edit shows its effect only after the
 * next pass. Texts up to fullPassLimit are painted whole and longer ones only around the visible
 * lines, so several tests use both sizes and choose the range to compare accordingly. Others look
 * at the stored line states, at attributes the pass must keep or reset, and at language and theme
 * changes.
 */
#include "Highlight/SyntaxHighlighter.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageRegistry.h"
#include "HighlightedDocument.h"

#include <QColor>
#include <QFont>
#include <QUrl>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace HighlightedDocuments;

// The list holds the state each line is entered in, plus the one after the last line, so a text of
// two lines gives three. As plain numbers they can be compared with a list written out in a test.
std::vector<int> statesOf(const SyntaxHighlighter &highlighter)
{
    std::vector<int> states;
    for (LineState state : highlighter.lineStates())
        states.push_back(LineStates::rawValue(state));
    return states;
}

constexpr int normal = 0;
constexpr int blockComment = 1;

// Both the offset and the range lie past the end of the empty text, and the highlighter has to
// accept them. The single state left is the one the text starts in.
TEST(SyntaxHighlighterTest, EmptyTextKeepsOneStateAndPaintsNothing)
{
    Document document(QString{});
    document.highlighter.invalidate(5, document.storage, document.lineIndex);
    document.pass({0, 10});
    EXPECT_EQ(statesOf(document.highlighter), std::vector<int>{normal});
}

TEST(SyntaxHighlighterTest, InvalidateKeepsTheStatesThroughTheEditedLine)
{
    Document document(codeLines(99));
    document.pass();
    ASSERT_EQ(document.highlighter.lineStates().size(), 100u);
    const struct {
        qint64 offset;
        size_t kept;
    } rows[] = {
        {document.lineStart(40), 40},
        {document.lineStart(1) + 2, 1},
        {-5, 1},
        {1'000'000'000, 99},
    };
    for (const auto &row : rows) {
        // The row before dropped states, so a pass restores all 100 before the next one is tried.
        document.pass();
        document.highlighter.invalidate(row.offset, document.storage, document.lineIndex);
        EXPECT_EQ(document.highlighter.lineStates().size(), row.kept) << row.offset;
    }
}

TEST(SyntaxHighlighterTest, LineStatesCarryThroughEmptyLines)
{
    Document document(QStringLiteral("x\n/* open\n\n"));
    document.pass();
    EXPECT_EQ(statesOf(document.highlighter), (std::vector<int>{normal, normal, blockComment, blockComment, blockComment}));
    expectWholeTextRight(document);
}

// Opening and closing block comments far apart, by typing, pasting and deleting, in a text
// repainted whole and in one repainted around the visible lines; the colours always match a
// pass from scratch.
class BlockCommentEdits : public ::testing::TestWithParam<qsizetype> {};

TEST_P(BlockCommentEdits, KeepColoursRight)
{
    Document document(codeLines(GetParam()));
    const bool large = document.storage.length() > SyntaxHighlighter::fullPassLimit;
    // Lines are turned into offsets only when a step runs, because earlier steps have moved the
    // text. `make it an opening`, for one, counts on the slash typed just before it.
    const auto at = [&](qsizetype line, qsizetype column) { return document.lineStart(line) + column; };
    const struct {
        const char *step;
        qsizetype line;
        qsizetype column;
        qsizetype removed;
        const char *inserted;
    } edits[] = {
        {"type a slash", 3, 0, 0, "/"},
        {"make it an opening", 3, 1, 0, "*"},
        {"close far below", 150, 4, 0, "*/"},
        {"remove the opening", 3, 0, 2, ""},
        {"paste an opening with lines", 60, 2, 0, "/* pasted\nstill\ncomment"},
        {"join two lines", 61, 0, 1, ""},
        {"delete across the close", 140, 0, 400, ""},
        {"open a string that ends at its line", 10, 0, 0, "\""},
    };
    document.pass({0, 2000});
    for (const auto &edit : edits) {
        SCOPED_TRACE(edit.step);
        const qsizetype offset = at(edit.line, edit.column);
        document.replace(offset, edit.removed, QString::fromLatin1(edit.inserted));
        const TextRange visible = document.lines(std::max<qsizetype>(1, edit.line - 20), edit.line + 40);
        document.pass(visible);
        // In a large text only the visible lines are sure to be painted, so only they can be
        // compared. A small one is painted whole, and an error far from the edit would count as
        // well.
        expectColoursRight(document, large ? visible : TextRange{0, document.storage.length()});
    }
}

// These are line counts. About 10,000 lines of this code reach fullPassLimit, as a test below
// relies on, so 12,000 lie beyond it.
INSTANTIATE_TEST_SUITE_P(SyntaxHighlighterTest, BlockCommentEdits, ::testing::Values(600, 12'000));

TEST(SyntaxHighlighterTest, RandomEditsKeepColoursRight)
{
    static const char *const pieces[] = {"/*", "*/", "\n", "\"", "'", "x", " ", "//", "\n\n", "0x1"};
    for (const qsizetype lines : {400, 12'000}) {
        Document document(codeLines(lines));
        // The long text goes by the storage's own lines, as it does before its index is built.
        if (lines > 1000)
            document.lineIndex.invalidate();
        // Seeding with the line count makes each run repeat the same edits, so a failing step
        // number can be reproduced.
        std::mt19937 random{unsigned(lines)};
        for (int step = 0; step < 150; ++step) {
            const qsizetype length = document.storage.length();
            const qsizetype offset = qsizetype(random() % quint32(length));
            // About one step in three also deletes, up to 39 characters and never past the end of
            // the text.
            const qsizetype removed = random() % 3 == 0 ? qMin<qsizetype>(random() % 40, length - offset) : 0;
            document.replace(offset, removed, QString::fromLatin1(pieces[random() % std::size(pieces)]));
            // The storage counts lines from 0 and the document's helper from 1.
            const qsizetype line = document.storage.lineAt(offset) + 1;
            const TextRange visible = document.lines(std::max<qsizetype>(1, line - 30), line + 30);
            document.pass(visible);
            SCOPED_TRACE(step);
            // The length is the one from before this step's edit.
            expectColoursRight(document, length > SyntaxHighlighter::fullPassLimit ? visible
                                                                                  : TextRange{0, document.storage.length()});
            // Each step builds on the one before, so going on after a failure would only report
            // its consequences.
            if (HasFailure())
                return;
        }
    }
}

TEST(SyntaxHighlighterTest, VisiblePassGivesTheFullPassColoursOnWhatIsSeen)
{
    QString text = codeLines(10'000);
    text.insert(1000, QStringLiteral("/* open until far below\n"));
    text.insert(200'000, QStringLiteral("*/"));
    // Cut to exactly the limit, the longest text that is still painted whole. One more character
    // below makes the other document take the path around the visible lines, while all offsets
    // stay the same in both.
    text.truncate(SyntaxHighlighter::fullPassLimit);
    ASSERT_EQ(text.size(), SyntaxHighlighter::fullPassLimit);
    Document whole(text);
    Document around(text + u'x');
    // A pass reads the storage's lines rather than rebuild a stale index: that would read the
    // whole text before the first screen is coloured.
    around.lineIndex.invalidate();
    const TextRange visible = whole.lines(3000, 3060);
    whole.pass(visible);
    around.pass(visible);
    EXPECT_TRUE(around.lineIndex.isStale());

    // The last character lies far from the visible lines, so its colour shows which path was
    // taken: set in the whole pass, missing in the other.
    EXPECT_TRUE(whole.colourAt(text.size() - 1).isValid());
    EXPECT_FALSE(around.colourAt(text.size()).isValid());
    for (qsizetype offset = visible.location; offset < visible.end(); ++offset)
        ASSERT_EQ(around.colourAt(offset), whole.colourAt(offset)) << offset;
    // The loop above would miss an error common to both documents; this compares with a scan from
    // scratch.
    expectColoursRight(around, visible);
}

TEST(SyntaxHighlighterTest, ContinuationPastTheRequestedLinesIsCapped)
{
    const struct {
        qsizetype visibleLines;
        qsizetype openingLine;
        qsizetype lastPainted;
    } rows[] = {
        // The last requested line is the last visible one plus the look-ahead.
        {10, 210, 5001},
        {6000, 6200, 6200},
    };
    QStringList lines;
    // The lines hold no block comment end, so the one inserted stays open to the end. There are
    // 9000 of them so that the cap, not the end of the text, stops the pass.
    for (int i = 0; i < 9000; ++i)
        lines.append(QStringLiteral("int value%1 = compute(%1) + other(%1); // %1").arg(i));
    for (const auto &row : rows) {
        Document document(lines.join(u'\n'));
        document.insert(document.lineStart(row.openingLine), QStringLiteral("/*"));
        // Up to the break of the last visible line, so the next line is not visible.
        TextRange visible = document.lines(1, row.visibleLines);
        visible.length -= 1;
        document.pass(visible);
        SCOPED_TRACE(row.visibleLines);
        EXPECT_EQ(document.colourAt(document.lineStart(row.lastPainted) + 1),
                  document.highlighter.theme().color(TokenKind::comment));
        // No colour at all, rather than a wrong one, shows that the pass never reached this line.
        EXPECT_FALSE(document.colourAt(document.lineStart(row.lastPainted + 1) + 1).isValid());
    }
}

TEST(SyntaxHighlighterTest, UnterminatedCommentInTheLastLineKeepsItsColour)
{
    Document document(QStringLiteral("int x;\n/* open"));
    document.pass();
    EXPECT_EQ(document.colourAt(document.storage.length() - 1), document.highlighter.theme().color(TokenKind::comment));
    // The third state is the one after the text, where the comment is still open.
    EXPECT_EQ(statesOf(document.highlighter), (std::vector<int>{normal, normal, blockComment}));
}

TEST(SyntaxHighlighterTest, LineTerminatorsTakeThePlainColour)
{
    Document document(QStringLiteral("// a\r\n// b\r\n"));
    document.pass();
    const Theme &theme = document.highlighter.theme();
    // The comments cover offsets 0 to 3 and 6 to 9. The CR LF pairs at 4, 5 and 10, 11 lie outside
    // them although a comment runs right up to each.
    for (const qsizetype offset : {3, 9})
        EXPECT_EQ(document.colourAt(offset), theme.color(TokenKind::comment)) << offset;
    for (const qsizetype offset : {4, 5, 10, 11})
        EXPECT_EQ(document.colourAt(offset), theme.foreground) << offset;
}

TEST(SyntaxHighlighterTest, UpdateTakesOnlyAnotherLanguage)
{
    Document document(QStringLiteral("/* a\nb"));
    document.pass();
    document.highlighter.update(registeredLanguage("c"));
    // Naming the language already in use must not discard the states; another language, as below,
    // leaves only the starting one.
    EXPECT_EQ(document.highlighter.lineStates().size(), 3u);
    document.highlighter.update(registeredLanguage("python"));
    EXPECT_EQ(document.highlighter.language().id, QStringLiteral("python"));
    EXPECT_EQ(statesOf(document.highlighter), std::vector<int>{normal});
    document.pass();
    expectWholeTextRight(document, "python");
}

TEST(SyntaxHighlighterTest, RepaintKeepsAttributesOfOthersAndResetsTheEditorsOwn)
{
    Document document(QStringLiteral("int a;\nint b;\nint c;"));
    const TextAttributes base{{TextAttributeKey::font, QFont(QStringLiteral("Mono"))},
                              {TextAttributeKey::paragraphStyle, QStringLiteral("tabs 4")},
                              {TextAttributeKey::textStyle, QStringLiteral("Mono 13")}};
    document.highlighter.setStyle(document.highlighter.theme(), base);
    const QUrl link(QStringLiteral("https://example.org"));
    ASSERT_TRUE(document.storage.addAttribute(TextAttributeKey::originalFont, QFont(), {0, 3}).has_value());
    document.pass();
    // The base holds no original font, and the pass takes the attribute away rather than leave it
    // on the text.
    EXPECT_FALSE(document.storage.attributes(0).contains(TextAttributeKey::originalFont));
    EXPECT_EQ(document.storage.attributes(4).value(TextAttributeKey::textStyle), base.value(TextAttributeKey::textStyle));

    ASSERT_TRUE(document.storage.addAttribute(TextAttributeKey::link, link, document.lines(2, 2)).has_value());
    // Red stands for a stale colour, which the next pass must replace while the link on the same
    // line stays.
    ASSERT_TRUE(document.storage.addAttribute(TextAttributeKey::foregroundColor, QColor(Qt::red), document.lines(2, 2))
                    .has_value());
    document.pass();
    EXPECT_EQ(document.storage.attribute(TextAttributeKey::link, document.lineStart(2) + 4).toUrl(), link);
    expectWholeTextRight(document);
}

TEST(SyntaxHighlighterTest, TypingWritesColoursOnlyWhenTheLineChangesColour)
{
    // A key that leaves the line in the colours it has writes nothing (the layout keeps the
    // line); one that changes a colour still paints it, with or without the editor's base.
    struct Key {
        qsizetype at;
        const char *typed;
        bool recolours;
    };
    // Offsets refer to the text as the keys before left it. The `x` lengthens a name to `valuex`
    // and moves the semicolon to 13, where `7` becomes a number and needs its colour. The `1` only
    // extends that number. The space at 15 follows `71` and must not keep a number's colour, just
    // as the one at 0 must not take the keyword's.
    const Key keys[] = {{9, "x", false}, {13, "7", true}, {14, "1", false}, {15, " ", true}, {4, "y", false}, {0, " ", true}};
    const TextAttributes base{{TextAttributeKey::textStyle, QStringLiteral("Mono 13")}};
    for (const bool withBase : {false, true}) {
        Document document(QStringLiteral("int value = ;\nint other;"));
        if (withBase)
            document.highlighter.setStyle(document.highlighter.theme(), base);
        document.pass();
        int attributeReports = 0;
        QObject::connect(&document.storage, &TextStorage::didProcessEditing, &document.storage,
                         [&](const TextEditInfo &info) { attributeReports += info.mask.testFlag(TextEditKind::attributes); });
        for (const Key &key : keys) {
            SCOPED_TRACE(testing::Message() << key.typed << " at " << key.at << (withBase ? " with a base" : ""));
            document.insert(key.at, QString::fromLatin1(key.typed));
            // Clearing the count after the insertion leaves only what the pass itself reports.
            attributeReports = 0;
            document.pass();
            EXPECT_EQ(attributeReports > 0, key.recolours);
            expectWholeTextRight(document);
        }
    }
}

TEST(SyntaxHighlighterTest, NewThemeReachesLinesAlreadyPainted)
{
    Document document(codeLines(30));
    document.pass();
    // The text has not changed, so the pass must not take the lines for finished just because
    // their states are known.
    document.highlighter.setTheme(Theme::defaultDark());
    document.pass();
    expectWholeTextRight(document);
}

TEST(SyntaxHighlighterTest, DiffLinesTakeTheColourOfTheirKind)
{
    const struct {
        const char *line;
        TokenKind kind;
    } rows[] = {
        {"+++ b/file", TokenKind::preprocessor}, {"--- a/file", TokenKind::preprocessor},
        {"@@ -1 +1 @@", TokenKind::keyword},     {"diff --git a b", TokenKind::type},
        {"index 1..2", TokenKind::type},         {"+added", TokenKind::inserted},
        {"-removed", TokenKind::deleted},
    };
    QStringList lines;
    for (const auto &row : rows)
        lines.append(QString::fromLatin1(row.line));
    Document document(lines.join(u'\n'), "diff");
    document.pass();
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
        const TextRange content = document.storage.lineContentRange(i);
        // The first and the last character are both checked, so a colour that covers only the
        // leading sign fails.
        EXPECT_EQ(document.colourAt(content.location), document.highlighter.theme().color(rows[i].kind)) << rows[i].line;
        EXPECT_EQ(document.colourAt(content.end() - 1), document.highlighter.theme().color(rows[i].kind)) << rows[i].line;
    }
}

TEST(SyntaxHighlighterTest, EditsAboveInsideAndBelowWhatWasColouredKeepColoursRight)
{
    // The memo holds the lines passes have reached, from the top: these edits land inside it,
    // across its end and far past it, and each is looked at both there and at the top.
    Document document(codeLines(20'000));
    // Below the limit the text would be painted whole, and the edits would not test what is kept
    // between passes.
    ASSERT_GT(document.storage.length(), SyntaxHighlighter::fullPassLimit);
    const struct {
        const char *step;
        qsizetype line;
        qsizetype removedLines;
        const char *inserted;
    } edits[] = {
        {"open a comment far below", 6000, 0, "/* open\n"},
        {"join lines across the end of what was reached", 6100, 300, ""},
        {"add lines inside it", 30, 0, "*/\nint x;\n"},
        {"open a comment near the top", 12, 0, "/*"},
        {"remove lines far past everything", 15000, 50, "\"\n"},
        {"close it again at the top", 12, 1, "\n"},
    };
    const auto passAndCheck = [&](qsizetype line) {
        const TextRange visible = document.lines(std::max<qsizetype>(1, line - 20), line + 40);
        document.pass(visible);
        expectColoursRight(document, visible);
    };
    passAndCheck(1);
    for (const auto &edit : edits) {
        SCOPED_TRACE(edit.step);
        const qsizetype start = document.lineStart(edit.line);
        const qsizetype end = edit.removedLines > 0 ? document.lineStart(edit.line + edit.removedLines) : start;
        document.replace(start, end - start, QString::fromLatin1(edit.inserted));
        passAndCheck(edit.line);
        // Going back to the top shows whether the edit spoiled what was kept there. The look 100
        // lines further down then checks that states carry on correctly past the edited place.
        passAndCheck(1);
        passAndCheck(edit.line + 100);
        if (HasFailure())
            return;
    }
}

} // namespace

TEST(SyntaxHighlighterTest, DocumentsMadeAfterInstallingGetOne)
{
    // Installation has to come first, because the document gets its highlighter when it is made.
    SyntaxHighlighter::installAsDocumentHighlighting();
    const LanguageDefinition cpp = *LanguageRegistry::shared().language(QStringLiteral("cpp"));
    EditorDocument document(QUuid::createUuid(), 1, cpp, DocumentOrigin::editable());
    // The cast gives null both for a missing highlighter and for one of another type. EXPECT
    // rather than ASSERT lets the reset below run even on failure.
    EXPECT_NE(dynamic_cast<SyntaxHighlighter *>(document.highlighter()), nullptr);
    // The factory is shared by the whole process, so it is cleared for the tests that run
    // afterwards.
    DocumentHighlighting::setFactory({});
}
