/*
 * Checks which symbols the extractor finds in a text, where it places them and how it behaves at
 * its limits. Most tests pass a language id and a text through one helper and compare the result
 * as short strings of kind, name and line. Others set the screened search against the exhaustive
 * one, or look at locations and ids directly. The last two cover a pattern that would run for
 * hours and several threads extracting at once.
 */
#include "Highlight/SymbolExtractor.h"
#include "Platform/ThreadClock.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

// Only the id and a name equal to it are filled in, so the tables below choose a family of
// patterns by id alone.
LanguageDefinition languageWithID(const char *id)
{
    LanguageDefinition definition;
    definition.id = QString::fromLatin1(id);
    definition.name = definition.id;
    return definition;
}

// Symbols as "kind name@line", in list order.
QStringList rendered(const QList<DocumentSymbol> &symbols)
{
    QStringList out;
    // Kind and name go in with one call, so a marker inside the kind or name cannot take the
    // other's place. The makefile name `%.o` also passes the second call unharmed, since a percent
    // sign before a dot is no place marker.
    for (const DocumentSymbol &symbol : symbols)
        out.append(QStringLiteral("%1 %2@%3").arg(symbol.kind, symbol.name).arg(symbol.line));
    return out;
}

QList<DocumentSymbol> symbolsOf(const char *id, const QString &text)
{
    return SymbolExtractor::symbols(text, languageWithID(id));
}

TEST(SymbolExtractorTest, EveryFamilyFindsItsSymbols)
{
    const struct {
        const char *id;
        const char *text;
        QStringList expected;
    } rows[] = {
        {"python", "class Job:\n    x = 1\n    def run(self):\n", {"class Job@1", "func run@3"}},
        {"swift", "public final class View {\n  @objc func tap() {}\n}", {"type View@1", "func tap@2"}},
        {"javascript.js", "export async function load() {}\nconst add = (a, b) => a + b;\nclass Box {}",
         {"func load@1", "func add@2", "class Box@3"}},
        // Any word before a parenthesised list without ";" and a brace passes for a function.
        {"cpp", "  if (ready) { go(); }\nint main(int argc) {\n  return 0;\n}\nclass Widget : public Base {",
         {"func if@1", "func main@2", "type Widget@5"}},
        // One line, two patterns: both entries at one location, in table order.
        {"rust", "struct Point {}\npub fn main() {", {"type Point@1", "func main@2", "func main@2"}},
        {"ruby", "module Util\n  def self.run?\n", {"class Util@1", "func self.run?@2"}},
        {"perl", "package My::Mod;\nsub go {", {"package My::Mod@1", "sub go@2"}},
        {"bash", "deploy() {\nfunction clean () {", {"func deploy@1", "func clean@2"}},
        {"powershell", "function Get-Item-Info {", {"func Get-Item-Info@1"}},
        {"sql", "CREATE OR REPLACE FUNCTION [dbo].[calc_total](x int)\ncreate table orders (",
         {"routine [dbo].[calc_total]@1", "table orders@2"}},
        {"markdown", "## Install  \n####### seven\n# Title", {"heading Install@1", "heading Title@3"}},
        {"css", "body {}\n.nav > li, #main {", {"rule body@1", "rule .nav > li, #main@2"}},
        {"html", "<div id=\"main\">\n<p id='nav'>", {"id main@1", "id nav@2"}},
        {"vb", "Public Sub Main()\nPrivate Function Calc(x)", {"func Main@1", "func Calc@2"}},
        {"lua", "local function M.setup(opts)", {"func M.setup@1"}},
        {"pascal", "procedure DoIt;\nFUNCTION Calc: Integer;", {"func DoIt@1", "func Calc@2"}},
        {"makefile", "CC := clang\nall: build\n%.o: %.c", {"target all@2", "target %.o@3"}},
        {"ini", "[core]\nname = x\n[remote \"origin\"]", {"section core@1", "section remote \"origin\"@3"}},
        {"json", "function x", {"func x@1"}},
        {"normal", "\r\nproc go", {"func go@2"}},
    };
    // Rows are independent, and EXPECT with the id in its message lets the rest run after one
    // fails.
    for (const auto &row : rows)
        EXPECT_EQ(rendered(symbolsOf(row.id, QString::fromUtf8(row.text))), row.expected) << row.id;
}

// The screened search skips line starts by its own reading of the patterns; on texts made of
// the pieces those patterns care about, it must find exactly what the engine finds alone.
TEST(SymbolExtractorTest, ScreenedSearchFindsWhatTheEngineFinds)
{
    // Most pieces are fragments, so joining them yields both real definitions and broken ones. The
    // line feed is listed twice to come up more often, beside other breaks and blanks that could
    // throw off a search for line starts.
    static const char16_t *const pieces[] = {
        u"public ", u"static", u"class ", u"struct", u" Foo", u"fn ", u"pub ", u"async ", u"func ", u"(r *T) ",
        u"def ", u"module ", u"sub ", u"package ", u"export ", u"function", u"* ", u"const ", u"let ", u"var ",
        u"x = ", u"=> ", u"(a, b)", u"int ", u"main", u"(", u")", u" {", u"}", u";", u"::", u"<T>", u"&", u"[]",
        u"\n", u"\n", u"\r\n", u"\r", u"\u2028", u"\v", u"\t", u"  ", u"\u00e9t\u00e9", u"@objc ", u"open ", u"enum ",
        u"impl ", u"interface", u"actor ", u"final ", u"sealed ",
    };
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::minstd_rand random(17);
    for (int round = 0; round < 300; ++round) {
        QString text;
        // Between 20 and 219 pieces.
        const int count = 20 + int(random() % 200);
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf16(pieces[random() % std::size(pieces)]);
        for (const char *id : {"cpp", "python", "swift", "javascript.js", "ruby", "perl"}) {
            const auto screened = SymbolExtractor::symbols(text, languageWithID(id));
            const auto exhaustive = SymbolExtractor::symbols(text, languageWithID(id), SymbolExtractor::Search::exhaustive);
            // Sizes must agree before the loop below uses one index for both lists. Fields are
            // compared one by one because whole symbols carry an id that is new in each
            // extraction.
            ASSERT_EQ(screened.size(), exhaustive.size()) << id << " in " << text.toStdString();
            for (qsizetype i = 0; i < screened.size(); ++i) {
                ASSERT_EQ(screened[i].location, exhaustive[i].location) << id << " in " << text.toStdString();
                ASSERT_EQ(screened[i].name, exhaustive[i].name) << id << " in " << text.toStdString();
            }
        }
    }
}

// The location is the offset of the name itself, not of the line or the keyword. In the python row
// the line starts at 11 and `def` at 15, but the location must be 19.
TEST(SymbolExtractorTest, LocationIsWhereTheCaptureStarts)
{
    const struct {
        const char *id;
        const char *text;
        const char *name;
    } rows[] = {
        {"python", "import os\n\n    def run(self):", "run"},
        {"markdown", "intro\n## Install  ", "Install"},
        {"html", "<a id=\"main\">", "main"},
    };
    for (const auto &row : rows) {
        const QString text = QString::fromUtf8(row.text);
        const QList<DocumentSymbol> symbols = symbolsOf(row.id, text);
        ASSERT_EQ(symbols.size(), 1) << row.id;
        // indexOf returns the first occurrence, so a row's name must not appear earlier in its
        // text.
        EXPECT_EQ(symbols.front().location, text.indexOf(QString::fromUtf8(row.name))) << row.id;
    }
}

// A run of blank lines that no definition follows costs the search one step a line: the
// definitions after it are still found within the time budget, screened or not.
TEST(SymbolExtractorTest, DefinitionsAfterThousandsOfBlankLinesAreFound)
{
    const QString blank(200'000, u'\n');
    const struct {
        const char *id;
        QString text;
        QStringList expected;
    } rows[] = {
        {"normal", QStringLiteral("proc a\n") + blank + QStringLiteral("x\nproc b\n"), {"func a@1", "func b@200003"}},
        {"python", QStringLiteral("def a():\n") + blank + QStringLiteral("x = 1\n  def b():\n"), {"func a@1", "func b@200003"}},
    };
    for (const auto &row : rows) {
        for (const SymbolExtractor::Search search : {SymbolExtractor::Search::screened, SymbolExtractor::Search::exhaustive})
            EXPECT_EQ(rendered(SymbolExtractor::symbols(row.text, languageWithID(row.id), search)), row.expected) << row.id;
    }
}

TEST(SymbolExtractorTest, NothingToFind)
{
    // The last test shows that `def a` is enough for a match without parentheses, so here it is
    // the 120 letters of the name that prevent one.
    const QString longName = QStringLiteral("def ") + QString(120, u'a');
    // The spaces alone fill the search limit, which puts `def b` beyond it while `def a` stays
    // inside.
    const QString pastLimit = QStringLiteral("def a\n") + QString(SymbolExtractor::searchLimit, u' ') + QStringLiteral("\ndef b");
    for (const QString &text : {QString(), longName, QStringLiteral("def \n")})
        EXPECT_TRUE(symbolsOf("python", text).isEmpty()) << text.left(20).toStdString();
    EXPECT_EQ(rendered(symbolsOf("python", pastLimit)), QStringList{"func a@1"});
}

TEST(SymbolExtractorTest, EachExtractionMakesNewSymbols)
{
    const QString text = QStringLiteral("def a\ndef b");
    QList<DocumentSymbol> first = symbolsOf("python", text);
    QList<DocumentSymbol> second = symbolsOf("python", text);
    ASSERT_EQ(first.size(), 2);
    // Equality takes the id into account, so two extractions of one text differ until the ids are
    // copied over below. That the lists are then equal shows nothing else differed.
    EXPECT_NE(first, second);
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_EQ(first[0].id.version(), QUuid::Random);
    EXPECT_EQ(first[0].id.variant(), QUuid::DCE);
    for (qsizetype i = 0; i < second.size(); ++i)
        second[i].id = first[i].id;
    EXPECT_EQ(first, second);
}

TEST(SymbolExtractorTest, LineNumberOfAnOffset)
{
    const struct {
        const char16_t *text;
        qint64 offset;
        qint64 line;
    } rows[] = {
        {u"", 5, 1},          {u"a\nb", 0, 1},         {u"a\nb", 1, 1},      {u"a\nb", 2, 2},
        {u"a\r\nb", 2, 1},    {u"a\r\nb", 3, 2},       {u"a\rb\u2028c", 4, 3}, {u"a\u0085b", 2, 2},
        {u"a\n", 2, 2},       {u"a\nb", -3, 1},        {u"a\nb", 99, 3},
    };
    for (const auto &row : rows)
        EXPECT_EQ(SymbolExtractor::lineNumber(QStringView(row.text), row.offset), row.line)
            << QString::fromUtf16(row.text).toStdString() << " at " << row.offset;
}

TEST(SymbolExtractorTest, RunawayPatternGivesUpAndKeepsWhatItFound)
{
    // Without semicolons, the first C pattern scans to the end of the text from every line that
    // calls something, and back again: hours for a text this long.
    QString text = QStringLiteral("int main() {\n}\n");
    // Stopping 100 short leaves room for the struct added below, which must lie within the search
    // limit to be found.
    while (text.size() < SymbolExtractor::searchLimit - 100)
        text += QStringLiteral("f(x)\n");
    text += QStringLiteral("struct Tail {\n}\n");

    // The budget is processor time, so other programs holding the processors (a loaded machine
    // runs this beside the rest of the suite) change neither the time spent nor what is found.
    const auto start = ThreadClock::now();
    const QStringList found = rendered(symbolsOf("cpp", text));
    const auto spent = ThreadClock::now() - start;
    // Four patterns' budgets and the work around them, far below the hours of no limit.
    EXPECT_LT(spent, 10 * SymbolExtractor::patternTimeBudget);
    EXPECT_TRUE(found.contains(QStringLiteral("func main@1"))) << found.join(u',').left(200).toStdString();
    // The text ends with a break, so the number of breaks is the number of the last line, the
    // closing brace. The struct opens one line above it.
    EXPECT_TRUE(found.contains(QStringLiteral("type Tail@%1").arg(text.count(u'\n') - 1)));
}

TEST(SymbolExtractorTest, ThreadsExtractAtOnce)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("void f%1(int x) {\n  g(x);\n}\n").arg(i);
    const QStringList expected = rendered(symbolsOf("c", text));
    // Exactly one symbol per function: the call `g(x);` must not pass for one, because of its
    // semicolon.
    ASSERT_EQ(expected.size(), 2000);
    std::vector<QStringList> results(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the vector has its full size beforehand, so no
    // lock is needed. The index is captured by value because the loop goes on changing it. Odd
    // threads use c and even ones java, which must find the same functions here.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = rendered(symbolsOf(i % 2 ? "c" : "java", text)); });
    // The results may be read only after every thread has been joined.
    for (std::thread &thread : threads)
        thread.join();
    for (const QStringList &result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
