#include "Highlight/SyntaxHighlighter.h"

#include "HighlightedDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace HighlightedDocuments;

// Far more lines than a pass may scan itself on the way to the end: the worker finds most
// states. No block comment of its own, so that one opened far above stays open.
constexpr qsizetype lineCount = 24'000;

QString longText(bool crlf)
{
    QString text = codeLines(lineCount).replace(QStringLiteral("/* inline */"), QStringLiteral("\"inline\""));
    if (crlf)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

struct Insertion {
    qsizetype line;
    const char *text;
};

// What a pane showing the end sees: the last 40 lines.
TextRange endOf(const Document &document)
{
    const qsizetype count = document.storage.lineCount();
    return document.lines(count - 40, count);
}

void insertAt(Document &document, const Insertion &insertion)
{
    document.insert(document.lineStart(insertion.line), QString::fromLatin1(insertion.text));
}

// The states the highlighter knows are those of a pass from scratch.
void expectStatesRight(const Document &document, const char *id)
{
    const std::vector<LineState> expected =
        topDown(document.storage.string(), id, document.highlighter.theme()).states;
    const std::vector<LineState> &known = document.highlighter.lineStates();
    ASSERT_LE(known.size(), expected.size());
    const auto differs = std::mismatch(known.begin(), known.end(), expected.begin());
    EXPECT_EQ(differs.first, known.end()) << "line " << (differs.first - known.begin()) + 1;
}

TEST(SyntaxHighlighterCatchUpTest, JumpPaintsFromTheNearestKnownStateAndAsksForMore)
{
    Document document(longText(false));
    document.settle(document.lines(1, 40));
    const TextRange end = endOf(document);
    document.pass(end);
    // Nothing is open above, so the guess is the true state and what shows is right already.
    EXPECT_TRUE(document.highlighter.wantsAnotherPass());
    expectColoursRight(document, end);
    EXPECT_LT(document.highlighter.lineStates().size(), size_t(lineCount - 40));
    document.settle(end);
    EXPECT_GE(document.highlighter.lineStates().size(), size_t(lineCount - 40));
    expectStatesRight(document, "c");
}

// A jump to the end of a long text whose states the worker finds, with constructs opened far
// above, and edits while it works and after: what shows and every state kept end as a pass
// from scratch gives them.
TEST(SyntaxHighlighterCatchUpTest, ColoursAfterAJumpAreThoseOfAPassFromTheTop)
{
    const struct {
        const char *name;
        const char *id;
        bool crlf;
        std::vector<Insertion> before;
        // Settles at the end before the edit, which then comes after the states were found.
        bool settledFirst;
        std::optional<Insertion> edit;
    } rows[] = {
        {"block comment opened far above", "c", false, {{8'000, "/*"}}, false, {}},
        {"block comment opened and closed far above", "c", false, {{8'000, "/*"}, {16'000, "*/"}}, false, {}},
        {"triple-quoted string opened far above", "python", false, {{8'000, "\"\"\""}}, false, {}},
        {"block comment opened far above, lines ending in CR LF", "c", true, {{8'000, "/*"}}, false, {}},
        {"comment closed above while catching up", "c", false, {{8'000, "/*"}}, false, Insertion{12'000, "*/"}},
        {"comment opened above where the worker began", "c", false, {}, false, Insertion{100, "/*"}},
        {"comment opened in the visible rows while catching up", "c", false, {}, false, Insertion{lineCount - 20, "/*"}},
        {"comment opened near the top once the states were found", "c", false, {}, true, Insertion{50, "/*"}},
        {"comment closed near the top once the states were found", "c", false, {{20, "/*"}}, true, Insertion{50, "*/"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Document document(longText(row.crlf), row.id);
        for (const Insertion &insertion : row.before)
            insertAt(document, insertion);
        document.settle(document.lines(1, 40));
        if (row.settledFirst)
            document.settle(endOf(document));
        document.pass(endOf(document));
        if (row.edit)
            insertAt(document, *row.edit);
        document.settle(endOf(document));
        expectColoursRight(document, endOf(document), row.id);
        expectStatesRight(document, row.id);
        // And back at the top, where the states kept were found before the edits.
        document.settle(document.lines(1, 40));
        expectColoursRight(document, document.lines(1, 40), row.id);
        if (HasFailure())
            return;
    }
}

TEST(SyntaxHighlighterCatchUpTest, GoesWhileItsWorkerRuns)
{
    auto document = std::make_unique<Document>(longText(false));
    document->pass(endOf(*document));
    EXPECT_TRUE(document->highlighter.wantsAnotherPass());
    document.reset();
}

TEST(SyntaxHighlighterCatchUpTest, ANewLanguageOrAReplacedTextDropsWhatTheWorkerFound)
{
    for (const bool newLanguage : {true, false}) {
        SCOPED_TRACE(newLanguage ? "new language" : "replaced text");
        Document document(longText(false));
        insertAt(document, {8'000, "/*"});
        document.pass(endOf(document));
        if (newLanguage)
            document.highlighter.update(registeredLanguage("python"));
        else
            document.storage.setString(longText(false));
        document.lineIndex.invalidate();
        document.lineIndex.rebuildIfNeeded(document.storage.string());
        document.settle(endOf(document));
        const char *id = newLanguage ? "python" : "c";
        expectColoursRight(document, endOf(document), id);
        expectStatesRight(document, id);
    }
}

} // namespace
