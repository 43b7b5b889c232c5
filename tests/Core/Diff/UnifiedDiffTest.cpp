/*
 * Checks the line diff from several independent sides: fixed tables for the written text and the
 * rows read back, a plainly written search for the edit script, and GNU diff for whole files. The
 * usual path runs from text to lines, from lines to a script of edits, from the script to hunks,
 * and from hunks to rows. Random inputs come from fixed seeds, so a failing round can be repeated.
 * A faster whole-text diff is held to the result of the line-by-line path.
 */
#include "Core/Diff/UnifiedDiff.h"

#include "support/IsolatedTest.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>

namespace {

using UnifiedDiff::Edit;
using Kind = DiffRow::Kind;

// Lines "1" … "count", with lines replaced by number: "" removes the line, and a replacement
// holding "\n" stands for several lines.
QString numbered(int count, const std::map<int, QString> &replaced = {})
{
    QString text;
    for (int line = 1; line <= count; ++line) {
        const auto found = replaced.find(line);
        const QString content = found == replaced.end() ? QString::number(line) : found->second;
        if (!content.isEmpty())
            text += content + u'\n';
    }
    return text;
}

// As text that failures can show.
std::string diffOf(const QString &oldText, const QString &newText, qsizetype context)
{
    // The path by way of line lists, which the tests of the whole-text diff use as their expected
    // value.
    const QStringList old = UnifiedDiff::lines(oldText);
    const QStringList new_ = UnifiedDiff::lines(newText);
    return UnifiedDiff::assemble(UnifiedDiff::script(old, new_), old, new_, context).toStdString();
}

// A row in one line: kind, block, "number text" of each side and the heading; e.g.
// "changed#0 1 a | 1 c" or "gap func x".
std::string describe(const DiffRow &row)
{
    // Indexed by the enum's value, so the order must match that of DiffRow::Kind.
    static const char *const kinds[] = {"context", "changed", "added", "removed", "gap"};
    QString text = QString::fromLatin1(kinds[int(row.kind)]);
    if (row.block)
        text += u'#' + QString::number(*row.block);
    // A missing side gives nothing, while an empty line gives its number alone. "context 2 | 2" is
    // thus an empty line on both sides, and "removed#0 3 b |" has no right side.
    const auto side = [](const std::optional<DiffLine> &line) {
        return !line ? QString() : u' ' + QString::number(line->number) + (line->text.isEmpty() ? u""_qs : u' ' + line->text);
    };
    if (row.kind != Kind::gap)
        text += side(row.left) + u" |" + side(row.right);
    if (row.heading)
        text += u' ' + *row.heading;
    return text.toStdString();
}

using Strings = std::vector<std::string>;

Strings describe(const std::vector<DiffRow> &rows)
{
    Strings described;
    for (const DiffRow &row : rows)
        described.push_back(describe(row));
    return described;
}

// Empty when `edits` is a script from `old` to `new_` in order, else what is wrong with it.
std::string scriptProblem(const std::vector<Edit> &edits, const QStringList &old, const QStringList &new_)
{
    // x and y count the lines used up so far on the old and the new side.
    qsizetype x = 0;
    qsizetype y = 0;
    for (const Edit &edit : edits) {
        // The increment happens only when the edit uses that side, because && skips it otherwise.
        // A deletion moves x alone, an insertion y alone, and a kept line both.
        if (edit.kind != Edit::Kind::insert && edit.oldIndex != x++)
            return "old index out of order";
        if (edit.kind != Edit::Kind::delete_ && edit.newIndex != y++)
            return "new index out of order";
        // Lines may be kept when they are canonically equivalent, so they are normalized first.
        // The counters have already moved past this pair, hence the - 1.
        if (edit.kind == Edit::Kind::equal && old[x - 1].normalized(QString::NormalizationForm_C) !=
                                                     new_[y - 1].normalized(QString::NormalizationForm_C))
            return "unequal lines kept";
    }
    // Indexes in the right order are not enough; a script that stops early would leave lines
    // unmentioned.
    return x == old.size() && y == new_.size() ? "" : "lines left over";
}

qsizetype changeCount(const std::vector<Edit> &edits)
{
    return std::count_if(edits.begin(), edits.end(), [](const Edit &edit) { return edit.kind != Edit::Kind::equal; });
}

// The script as written down the obvious way: the common ends, then Myers' search keeping a
// whole copy of the frontier for every pass, then the walk back.
std::vector<Edit> referenceScript(const QStringList &old, const QStringList &new_)
{
    // Lines are compared with plain ==, so this serves inputs without canonically equivalent
    // spellings, such as the single letters of randomLines.
    const qsizetype N = old.size();
    const qsizetype M = new_.size();
    qsizetype p = 0;
    while (p < N && p < M && old[p] == new_[p])
        ++p;
    qsizetype s = 0;
    // The common end may not reach into the common start. For "a", "a" against "a" the start takes
    // the one new line, and s stays 0.
    while (p < N && s < N - p && s < M - p && old[N - 1 - s] == new_[M - 1 - s])
        ++s;
    std::vector<Edit> result;
    for (qsizetype i = 0; i < p; ++i)
        result.push_back(Edit::equal(i, i));

    const qsizetype n = N - s - p;
    const qsizetype m = M - s - p;
    const auto same = [&](qsizetype x, qsizetype y) { return old[p + x] == new_[p + y]; };
    std::vector<Edit> middle;
    // More than n + m edits are never needed, and beyond 4000 the search gives up.
    const qsizetype cap = std::min<qsizetype>(n + m, 4000);
    // Diagonals run from -cap - 1 to cap + 1, one more at each end than a pass visits, because the
    // step choice looks at both neighbours. The index k + cap + 1 maps them to 0 through 2 * cap +
    // 2.
    std::vector<qsizetype> v(size_t(2 * cap + 3), 0);
    const auto at = [&](std::vector<qsizetype> &frontier, qsizetype k) -> qsizetype & {
        return frontier[size_t(k + cap + 1)];
    };
    std::vector<std::vector<qsizetype>> trace;
    qsizetype reached = -1;
    for (qsizetype d = 0; n > 0 && m > 0 && d <= cap && reached < 0; ++d) {
        // Copied before the pass, so trace[d] is the frontier as pass d - 1 left it, which is what
        // the walk back from d needs.
        trace.push_back(v);
        for (qsizetype k = -d; k <= d; k += 2) {
            // Coming from k + 1 is an insertion and keeps x; coming from k - 1 is a deletion and
            // adds one. The comparison is strict, so a tie goes to the deletion. The tested search
            // must break ties in the same way for the scripts to be equal.
            qsizetype x = (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
            qsizetype y = x - k;
            // Equal lines cost nothing, so the path runs along the diagonal as far as they last.
            while (x < n && y < m && same(x, y))
                ++x, ++y;
            at(v, k) = x;
            if (x >= n && y >= m) {
                reached = d;
                break;
            }
        }
    }
    if (reached < 0) {
        // No path within the cap: the whole middle is deleted and then inserted, deletions first.
        for (qsizetype k = 0; k < n; ++k)
            middle.push_back(Edit::delete_(p + k));
        for (qsizetype k = 0; k < m; ++k)
            middle.push_back(Edit::insert(p + k));
    } else {
        qsizetype x = n;
        qsizetype y = m;
        for (qsizetype d = reached; d >= 0; --d) {
            std::vector<qsizetype> &vd = trace[size_t(d)];
            const qsizetype k = x - y;
            // Repeats the choice of the forward pass on the same frontier; any difference in the
            // condition would lead the walk onto another path.
            const qsizetype previous = (k == -d || (k != d && at(vd, k - 1) < at(vd, k + 1))) ? k + 1 : k - 1;
            const qsizetype previousX = at(vd, previous);
            const qsizetype previousY = previousX - previous;
            // Undoes the run of equal lines. After an insertion it stops when x meets previousX,
            // after a deletion when y meets previousY.
            while (x > previousX && y > previousY)
                middle.push_back(Edit::equal(p + --x, p + --y));
            // Pass 0 consists of equal lines alone, so no step comes before it. Elsewhere an
            // unchanged x means that the step was an insertion.
            if (d > 0)
                middle.push_back(x == previousX ? Edit::insert(p + --y) : Edit::delete_(p + --x));
        }
        // The walk went from the end to the start, so the edits were collected backwards.
        std::reverse(middle.begin(), middle.end());
    }
    result.insert(result.end(), middle.begin(), middle.end());
    for (qsizetype j = 0; j < s; ++j)
        result.push_back(Edit::equal(N - s + j, M - s + j));
    return result;
}

// Lines drawn from a few distinct ones, so that many pairings compete and every tie is met.
QStringList randomLines(QRandomGenerator &random, int count, int alphabet)
{
    QStringList lines;
    // bounded excludes its limit: an alphabet of 3 draws from a, b and c, and an alphabet of 1
    // makes every line "a".
    for (int i = 0; i < count; ++i)
        lines += QString(QChar(u'a' + random.bounded(alphabet)));
    return lines;
}

// --- Lines -------------------------------------------------------------------------------------

TEST(UnifiedDiffTest, LinesSplitAtEveryBreakButTheLast)
{
    // A break ends a line and does not start another, so "a\n\n" is "a" and one empty line. Only
    // "\n" splits; the "\r" of a CRLF pair stays with its line.
    const std::pair<QString, QStringList> cases[] = {
        {u""_qs, {}},
        {u"a"_qs, {u"a"_qs}},
        {u"a\nb"_qs, {u"a"_qs, u"b"_qs}},
        {u"a\nb\n"_qs, {u"a"_qs, u"b"_qs}},
        {u"a\n\n"_qs, {u"a"_qs, u""_qs}},
        {u"\n"_qs, {u""_qs}},
        {u"\n\n"_qs, {u""_qs, u""_qs}},
        {u"a\r\nb"_qs, {u"a\r"_qs, u"b"_qs}},
    };
    for (const auto &[text, lines] : cases)
        EXPECT_EQ(UnifiedDiff::lines(text).join(u'|').toStdString(), lines.join(u'|').toStdString())
            << text.toStdString();
}

// --- Writing -----------------------------------------------------------------------------------

TEST(UnifiedDiffTest, WriterOutput)
{
    struct Case {
        const char *what;
        QString oldText;
        QString newText;
        qsizetype context;
        QString diff;
    };
    const Case cases[] = {
        {"two empty texts", u""_qs, u""_qs, 3, u""_qs},
        {"identical", numbered(5), numbered(5), 3, u""_qs},
        {"only the final break differs", u"a\nb"_qs, u"a\nb\n"_qs, 3, u""_qs},
        {"canonically equivalent lines", u"caf\u00e9\n"_qs, u"cafe\u0301\n"_qs, 3, u""_qs},
        {"empty old side", u""_qs, u"x"_qs, 3, u"@@ -0,0 +1 @@\n+x\n"_qs},
        {"empty new side", u"x\ny\n"_qs, u""_qs, 3, u"@@ -1,2 +0,0 @@\n-x\n-y\n"_qs},
        {"one line for another", u"a"_qs, u"b"_qs, 3, u"@@ -1 +1 @@\n-a\n+b\n"_qs},
        {"one kept line of context", u"a\nb\nc"_qs, u"a\nx\nc"_qs, 1, u"@@ -1,3 +1,3 @@\n a\n-b\n+x\n c\n"_qs},
        {"insertion after the last line", u"a"_qs, u"a\nb"_qs, 0, u"@@ -1,0 +2 @@\n+b\n"_qs},
        {"insertion in the middle", numbered(10), numbered(10, {{5, u"5\nnew"_qs}}), 0, u"@@ -5,0 +6 @@\n+new\n"_qs},
        {"deletion in the middle", numbered(10), numbered(10, {{5, u""_qs}}), 0, u"@@ -5 +4,0 @@\n-5\n"_qs},
        {"insertion at the start", u"a"_qs, u"new\na"_qs, 0, u"@@ -0,0 +1 @@\n+new\n"_qs},
        {"two lines of context", numbered(10), numbered(10, {{5, u"X"_qs}}), 2,
         u"@@ -3,5 +3,5 @@\n 3\n 4\n-5\n+X\n 6\n 7\n"_qs},
        {"context clamped at the start", numbered(10), numbered(10, {{1, u"X"_qs}}), 3,
         u"@@ -1,4 +1,4 @@\n-1\n+X\n 2\n 3\n 4\n"_qs},
        {"context clamped at the end", numbered(10), numbered(10, {{10, u"X"_qs}}), 3,
         u"@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+X\n"_qs},
        {"2c kept lines between: one hunk", numbered(12), numbered(12, {{3, u"X"_qs}, {8, u"Y"_qs}}), 2,
         u"@@ -1,10 +1,10 @@\n 1\n 2\n-3\n+X\n 4\n 5\n 6\n 7\n-8\n+Y\n 9\n 10\n"_qs},
        {"2c + 1 kept lines between: two hunks", numbered(12), numbered(12, {{3, u"X"_qs}, {9, u"Y"_qs}}), 2,
         u"@@ -1,5 +1,5 @@\n 1\n 2\n-3\n+X\n 4\n 5\n@@ -7,5 +7,5 @@\n 7\n 8\n-9\n+Y\n 10\n 11\n"_qs},
        {"six kept lines between, three of context: one hunk", numbered(12),
         numbered(12, {{2, u"X"_qs}, {9, u""_qs}}), 3,
         u"@@ -1,12 +1,11 @@\n 1\n-2\n+X\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n 10\n 11\n 12\n"_qs},
        {"seven kept lines between, three of context: two hunks", numbered(14),
         numbered(14, {{2, u"X"_qs}, {10, u""_qs}}), 3,
         u"@@ -1,5 +1,5 @@\n 1\n-2\n+X\n 3\n 4\n 5\n@@ -7,7 +7,6 @@\n 7\n 8\n 9\n-10\n 11\n 12\n 13\n"_qs},
        {"a negative context counts as none", u"a\nb\nc"_qs, u"a\nx\nc"_qs, -2, u"@@ -2 +2 @@\n-b\n+x\n"_qs},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(diffOf(testCase.oldText, testCase.newText, testCase.context), testCase.diff.toStdString())
            << testCase.what;
}

TEST(UnifiedDiffTest, ScriptMatchesTheStraightforwardSearchOnRandomLines)
{
    QRandomGenerator random(20240605);
    for (int round = 0; round < 3000; ++round) {
        // One to five distinct lines and 0 to 39 lines a side, so empty sides and sides of one
        // repeated line occur too.
        const int alphabet = 1 + random.bounded(5);
        const QStringList old = randomLines(random, random.bounded(40), alphabet);
        const QStringList new_ = randomLines(random, random.bounded(40), alphabet);
        ASSERT_EQ(UnifiedDiff::script(old, new_), referenceScript(old, new_))
            << old.join(u"").toStdString() << " -> " << new_.join(u"").toStdString();
    }
    // Long enough for hundreds of passes.
    for (int round = 0; round < 3; ++round) {
        const QStringList old = randomLines(random, 1200, 3);
        const QStringList new_ = randomLines(random, 1300, 3);
        const std::vector<Edit> edits = UnifiedDiff::script(old, new_);
        EXPECT_EQ(scriptProblem(edits, old, new_), "");
        // Compared as a single truth value, so a failure prints the round and not thousands of
        // edits.
        EXPECT_TRUE(edits == referenceScript(old, new_)) << "round " << round;
    }
}

// Texts built from lines that differ, repeat, are empty or are canonically equivalent without
// being equal, with or without a final break, edited in a few places: the whole-text diff
// must write what the line lists give.
TEST(UnifiedDiffTest, WholeTextDiffMatchesTheLineListDiff)
{
    // The two long pieces have 3000 units each and differ only in the last one, so a comparison
    // that stops early would take them for equal.
    const QString pieces[] = {u""_qs, u"a"_qs, u"b"_qs, u"caf\u00e9"_qs, u"cafe\u0301"_qs, u"x\r"_qs,
                              QString(3000, u'l'), QString(2999, u'l') + u'm'};
    QRandomGenerator random(4242);
    const auto text = [&](const QStringList &lines) {
        // Both diffs start from the joined text and not from the list. A list ending in an empty
        // piece, joined without a final break, simply has one line fewer: "a", "" becomes "a\n",
        // which is the one line "a".
        return lines.isEmpty() ? QString() : lines.join(u'\n') + (random.bounded(2) ? u"\n"_qs : u""_qs);
    };
    for (int round = 0; round < 2000; ++round) {
        QStringList oldLines;
        for (int i = random.bounded(60); i > 0; --i)
            oldLines += pieces[random.bounded(int(std::size(pieces)))];
        QStringList newLines = oldLines;
        for (int edit = random.bounded(4); edit > 0; --edit) {
            // May equal the size, which is a valid place to insert but not to remove or replace;
            // those cases check for it. It also keeps the limit above 0 when the list is empty.
            const int at = random.bounded(int(newLines.size()) + 1);
            const QString &piece = pieces[random.bounded(int(std::size(pieces)))];
            switch (random.bounded(3)) {
            case 0:
                newLines.insert(at, piece);
                break;
            case 1:
                if (at < newLines.size())
                    newLines.removeAt(at);
                break;
            default:
                if (at < newLines.size())
                    newLines[at] = piece;
            }
        }
        const QString oldText = text(oldLines);
        const QString newText = text(newLines);
        const qsizetype context = random.bounded(5);
        ASSERT_EQ(UnifiedDiff::diff(oldText, newText, context).toStdString(), diffOf(oldText, newText, context))
            << "round " << round;
    }
}

// Texts long enough that their lines are found on two threads into tables of their own, with
// long stretches of kept lines compared as memory: edits near both ends and scattered between,
// lines repeated, canonically equivalent lines, a line equal but for its last unit, and the
// last line without its break.
TEST(UnifiedDiffTest, LongTextsMatchTheLineListDiff)
{
    QRandomGenerator random(733);
    const QString shared[] = {u"}"_qs, u""_qs, u"    return value;"_qs};
    QStringList oldLines;
    // About a quarter of the lines come from three shared texts; the others hold their own line
    // number and occur once.
    for (int line = 0; line < 60000; ++line) {
        oldLines += random.bounded(4) == 0 ? shared[random.bounded(3)]
                                            : u"    call(%1, \"argument %2\");"_qs.arg(line).arg(random.bounded(100));
    }
    QStringList newLines = oldLines;
    for (const int at : {0, 1, 17, 20000, 20001, 31000, 45555, 59998}) {
        // The remainder picks the edit: 0, 20000 and 31000 become canonically equivalent pairs, 1,
        // 17 and 20001 gain a "!", 45555 is removed and 59998 gets a line before it. The first
        // kind writes to both lists at the same index, which fits only while nothing has been
        // inserted or removed; its last use, 31000, comes before 45555.
        switch (at % 4) {
        case 0:
            newLines[at] = u"caf\u00e9 %1"_qs.arg(at);
            oldLines[at] = u"cafe\u0301 %1"_qs.arg(at);
            break;
        case 1:
            newLines[at] += u'!';
            break;
        case 2:
            newLines.insert(at, u"inserted"_qs);
            break;
        default:
            newLines.removeAt(at);
        }
    }
    const QString oldText = oldLines.join(u'\n') + u'\n';
    const QString newText = newLines.join(u'\n');
    // Holds the test to its premise: the text must be longer than 1,048,576 units, or it would no
    // longer count as a long one.
    ASSERT_GT(oldText.size(), 1 << 20);
    for (const qsizetype context : {0, 3}) {
        EXPECT_EQ(UnifiedDiff::diff(oldText, newText, context).toStdString(), diffOf(oldText, newText, context));
        // Swapped as well, so that either text is once the one without a final break.
        EXPECT_EQ(UnifiedDiff::diff(newText, oldText, context).toStdString(), diffOf(newText, oldText, context));
    }
    // More lines than every second unit: mostly empty ones.
    const QString empties = QString(3000, u'\n');
    // The old text has 6001 lines in 6002 units, 3000 empty ones on each side of "x". The new one
    // has 3001 empty lines on each side of "y".
    const QString oldEmpties = empties + u"x\n"_qs + empties;
    const QString newEmpties = empties + u"\ny\n"_qs + empties + u'\n';
    EXPECT_EQ(UnifiedDiff::diff(oldEmpties, newEmpties, 3).toStdString(), diffOf(oldEmpties, newEmpties, 3));
}

// Blocks of k "a" and k "b" against the same blocks swapped: every line has its match, yet the
// shortest script keeps only one block and changes 2k lines.
TEST(UnifiedDiffTest, SearchGivesUpBeyondFourThousandChanges)
{
    // The two sizes lie on either side of the limit. With k = 2000 the shortest script has 4000
    // changes and is found; with k = 2001 it would need 4002, so all 4002 old lines are deleted
    // and all 4002 new ones inserted, 8004 in total.
    for (const int k : {2000, 2001}) {
        const QStringList old = QStringList(k, u"a"_qs) + QStringList(k, u"b"_qs);
        const QStringList new_ = QStringList(k, u"b"_qs) + QStringList(k, u"a"_qs);
        const std::vector<Edit> edits = UnifiedDiff::script(old, new_);
        EXPECT_EQ(scriptProblem(edits, old, new_), "") << k;
        EXPECT_EQ(changeCount(edits), k > 2000 ? 4 * k : 2 * k) << k;
        // True only if no line is kept and no deletion follows an insertion.
        const bool deletesAllThenInsertsAll =
            changeCount(edits) == qsizetype(edits.size()) &&
            std::is_partitioned(edits.begin(), edits.end(), [](const Edit &edit) {
                return edit.kind == Edit::Kind::delete_;
            });
        EXPECT_EQ(deletesAllThenInsertsAll, k > 2000) << k;
    }
    // Nothing in common at all: given up without a search, the same answer.
    const QStringList old = UnifiedDiff::lines(numbered(2001));
    QStringList new_ = old;
    // The prefix leaves no old line equal to a new one, so 2001 deletions and 2001 insertions are
    // needed, again more than 4000.
    for (QString &line : new_)
        line.prepend(u'x');
    const std::vector<Edit> edits = UnifiedDiff::script(old, new_);
    ASSERT_EQ(edits.size(), size_t(old.size() + new_.size()));
    // The last index below 2000 is still a deletion; the insertions begin right after the 2001
    // deletions.
    EXPECT_EQ(edits[2000 - 1], Edit::delete_(2000 - 1));
    EXPECT_EQ(edits[old.size()], Edit::insert(0));
}

// --- Reading -----------------------------------------------------------------------------------

TEST(UnifiedDiffTest, ReaderRows)
{
    struct Case {
        const char *what;
        QString diff;
        Strings rows;
    };
    // Removed and added lines of one run are paired by position, and the longer side's remainder
    // stands alone: "-a", "-b", "+c" gives a beside c and then b. The block number rises with each
    // run and carries on across hunks. A header that cannot be read ends the run but adds no gap
    // row, and numbering goes on from the lines before. In "-1 -,4 +x,1 +7 -q" the old side takes
    // 1 and then 4, the new side 1 and then 7, so the row is 4 beside 7.
    const Case cases[] = {
        {"nothing", u""_qs, {}},
        {"a second hunk brings a gap row with its heading, numbers from its header",
         u"@@ -3,2 +3,3 @@ func x\n a\n+b\n c\n@@ -20 +21 @@\n d\n@@ -30 +31 @@ \t next one\t \n e\n"_qs,
         {"context 3 a | 3 a", "added#0 | 4 b", "context 4 c | 5 c", "gap",
          "context 20 d | 21 d", "gap next one", "context 30 e | 31 e"}},
        {"removed lines pair with the added lines after them",
         u"@@ -1,4 +1,3 @@\n-a\n-b\n+c\n k\n-d\n+e\n+f\n"_qs,
         {"changed#0 1 a | 1 c", "removed#0 2 b |", "context 3 k | 2 k", "changed#1 4 d | 3 e",
          "added#1 | 4 f"}},
        {"an empty line inside a hunk is a kept empty line; the final break adds nothing",
         u"@@ -1,3 +1,3 @@\n a\n\n-b\n"_qs, {"context 1 a | 1 a", "context 2 | 2", "removed#0 3 b |"}},
        {"headers and markers skipped",
         u"diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n*odd\n"_qs,
         {"changed#0 1 a | 1 b"}},
        {"an unreadable header flushes and changes nothing else",
         u"@@ -5 +5 @@\n-a\n@@ no header\n+b\n@@ -9 @@\n c\n"_qs,
         {"removed#0 5 a |", "added#1 | 5 b", "context 6 c | 6 c"}},
        {"starts: the first number of each piece, later pieces win, unreadable ones skipped",
         u"@@ -1 -,4 +x,1 +7 -q @@\n k\n"_qs, {"context 4 k | 7 k"}},
        {"a signed start reads as written", u"@@ --3 ++2 @@\n k\n"_qs, {"context -3 k | 2 k"}},
        {"a start too large for an integer is unreadable",
         u"@@ -1 +1 @@\n a\n@@ -99999999999999999999 +2 @@\n b\n"_qs,
         {"context 1 a | 1 a", "context 2 b | 2 b"}},
    };
    for (const Case &testCase : cases) {
        const std::vector<DiffRow> rows = UnifiedDiff::rows(testCase.diff);
        EXPECT_EQ(describe(rows), testCase.rows) << testCase.what;
        // A row's id is its position in the whole list, gap rows included.
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].id, qsizetype(i)) << testCase.what;
    }
}

TEST(UnifiedDiffTest, ReadingStopsAtTwentyThousandRows)
{
    const QString kept = u" k\n"_qs;
    EXPECT_EQ(UnifiedDiff::rows(QString(u"@@ -1 +1 @@\n"_qs + kept.repeated(20005))).size(), 20000u);
    // The run of changes under way when the cap is reached still becomes rows.
    const std::vector<DiffRow> rows =
        UnifiedDiff::rows(QString(u"@@ -1 +1 @@\n"_qs + kept.repeated(19999) + u"-a\n-b\n-c\n"_qs + kept.repeated(5)));
    // 19999 kept rows leave room for one more. The three removals wait until the next kept line
    // ends their run; they and that line are then added together, 19999 + 3 + 1, and reading stops
    // there.
    ASSERT_EQ(rows.size(), 20003u);
    EXPECT_EQ(describe(rows[20000]), "removed#0 20001 b |");
    EXPECT_EQ(rows.back().kind, Kind::context);
}

// What the writer says, the reader shows: every line of a side in order, changes in runs.
TEST(UnifiedDiffTest, WrittenDiffsReadBackAsTheirRows)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        const QStringList old = randomLines(random, random.bounded(30), 4);
        const QStringList new_ = randomLines(random, random.bounded(30), 4);
        const std::vector<Edit> edits = UnifiedDiff::script(old, new_);

        // With context to spare everything is one hunk: each run of changes is one block, its
        // removed lines beside its added lines.
        std::vector<DiffRow> expected;
        const auto append = [&expected](Kind kind, std::optional<DiffLine> left, std::optional<DiffLine> right,
                                        std::optional<qsizetype> block) {
            // The id is the size before the row is added, which makes it the row's index.
            expected.push_back({qsizetype(expected.size()), kind, left, right, std::nullopt, block});
        };
        qsizetype block = 0;
        for (size_t i = 0; i < edits.size();) {
            if (edits[i].kind == Edit::Kind::equal) {
                const Edit &edit = edits[i++];
                append(Kind::context, DiffLine{edit.oldIndex + 1, old[edit.oldIndex]},
                       DiffLine{edit.newIndex + 1, new_[edit.newIndex]}, std::nullopt);
                continue;
            }
            // Gathers the whole run up to the next kept line. The two sides are kept apart, so it
            // does not matter how deletions and insertions alternate in the script.
            std::vector<DiffLine> removed, added;
            for (; i < edits.size() && edits[i].kind != Edit::Kind::equal; ++i) {
                if (edits[i].kind == Edit::Kind::delete_)
                    removed.push_back({edits[i].oldIndex + 1, old[edits[i].oldIndex]});
                else
                    added.push_back({edits[i].newIndex + 1, new_[edits[i].newIndex]});
            }
            // Runs to the longer side. Two removed lines and one added give a changed row and then
            // a removed one.
            for (size_t row = 0; row < std::max(removed.size(), added.size()); ++row) {
                const bool hasLeft = row < removed.size(), hasRight = row < added.size();
                append(hasLeft && hasRight ? Kind::changed : hasLeft ? Kind::removed : Kind::added,
                       hasLeft ? std::optional(removed[row]) : std::nullopt,
                       hasRight ? std::optional(added[row]) : std::nullopt, block);
            }
            ++block;
        }
        // Each side has at most 29 lines, so a context of 60 covers everything.
        const std::vector<DiffRow> read = UnifiedDiff::rows(UnifiedDiff::assemble(edits, old, new_, 60));
        ASSERT_EQ(describe(read), describe(expected)) << round;
        // Stricter than the comparison as text, which leaves out the ids.
        ASSERT_TRUE(read == expected) << round;
        const Strings whole = describe(read);

        // Less context leaves kept lines out between hunks, and nothing else.
        const auto isContext = [](const std::string &row) { return row.starts_with("context"); };
        for (const qsizetype context : {0, 1, 2, 3}) {
            const QString diff = UnifiedDiff::assemble(edits, old, new_, context);
            Strings shown = describe(UnifiedDiff::rows(diff));
            // One gap row stands between two hunks, so there is one fewer than there are hunks;
            // the max covers an empty diff, where the difference would be -1. Lines are single
            // letters, so "@@ -" can only come from a header.
            EXPECT_EQ(std::erase(shown, "gap"), size_t(std::max<qsizetype>(diff.count(u"@@ -"_qs) - 1, 0)));
            // Walks through the full list alongside the shorter one. Each shown row must turn up
            // after the one before it, and whatever is passed over must be kept lines. Rows carry
            // line numbers, so equal texts are not confused.
            auto next = whole.begin();
            for (const std::string &row : shown) {
                const auto skipped = next;
                next = std::find(next, whole.end(), row);
                ASSERT_NE(next, whole.end()) << round << ": " << row;
                EXPECT_TRUE(std::all_of(skipped, next, isContext));
                ++next;
            }
            // What is left after the last shown row must be kept lines too, or a change at the end
            // would have been lost.
            EXPECT_TRUE(std::all_of(next, whole.end(), isContext));
        }
    }
}

// --- Against the file on disk -------------------------------------------------------------------

class UnifiedDiffWithFileTest : public IsolatedTest {};

// The file is read as a document would be: its encoding found and its breaks made "\n".
TEST_F(UnifiedDiffWithFileTest, ReadsTheFileAsADocumentIsRead)
{
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // The UTF-16 bytes contain zeros, so their length is given: 2 for the mark and 2 for each of
    // 10 units. The literal is split after \xfe because the "c" would otherwise be read as part of
    // the hexadecimal escape.
    const Case cases[] = {
        {"Windows-1252 with CRLF breaks", QByteArray("caf\xe9\r\nx\r\nend\r\n")},
        {"UTF-16 with its mark and CR breaks", QByteArray("\xff\xfe" "c\0a\0f\0\xe9\0\r\0x\0\r\0e\0n\0d\0", 22)},
    };
    for (const Case &testCase : cases) {
        const QString path = pathFor(u"file.txt"_qs);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(testCase.bytes);
        file.close();
        // The document's text has no final break and, in the first case, the file does; that
        // difference must not appear in the diff.
        const std::expected<QString, TextFileError> diff = UnifiedDiff::diffWithFile(path, u"caf\u00e9\ny\nend"_qs, 3);
        ASSERT_TRUE(diff.has_value()) << testCase.what;
        EXPECT_EQ(diff->toStdString(), "@@ -1,3 +1,3 @@\n caf\u00e9\n-x\n+y\n end\n") << testCase.what;
    }
    const std::expected<QString, TextFileError> missing = UnifiedDiff::diffWithFile(pathFor(u"none.txt"_qs), u"a"_qs, 3);
    // A missing file is an error and is not treated as an empty old side, which would show the
    // whole text as added.
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, TextFileError::Code::noSuchFile);
}

// --- Against GNU diff --------------------------------------------------------------------------

class UnifiedDiffAgainstGnuDiffTest : public IsolatedTest {
protected:
    QString write(const QString &name, const QString &text)
    {
        QFile file(pathFor(name));
        // Expected rather than asserted, because ASSERT_TRUE cannot be used in a function that
        // returns a value. The file is closed on return, so the other program finds the complete
        // text.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return file.fileName();
    }
};

// Files whose lines are all different, changed by deleting, replacing and inserting lines, so
// that exactly one longest common subsequence exists and both programs must find it.
TEST_F(UnifiedDiffAgainstGnuDiffTest, HunksAgree)
{
    const QString gnuDiff = u"/usr/bin/diff"_qs;
    if (!QFileInfo(gnuDiff).isExecutable())
        GTEST_SKIP() << "GNU diff is not installed";
    QRandomGenerator random(99);
    // Runs on across rounds, so no replaced or inserted line repeats another.
    int fresh = 0;
    for (int round = 0; round < 20; ++round) {
        QString oldText, newText;
        const int count = 50 + random.bounded(400);
        for (int line = 0; line < count; ++line) {
            const QString text = u"line %1 of round %2"_qs.arg(line).arg(round);
            oldText += text + u'\n';
            // Of a hundred rolls, 0 to 3 delete the line, 4 to 7 replace it and the rest keep it.
            // 24, 49, 74 and 99 also insert a line after it; a deleted line skips that step.
            const int roll = random.bounded(100);
            if (roll < 4)
                continue; // deleted
            if (roll < 8)
                newText += u"replaced %1\n"_qs.arg(++fresh);
            else
                newText += text + u'\n';
            if (roll % 25 == 24)
                newText += u"inserted %1\n"_qs.arg(++fresh);
        }
        const QString oldPath = write(u"old.txt"_qs, oldText);
        const QString newPath = write(u"new.txt"_qs, newText);
        for (const int context : {0, 2, 3}) {
            QProcess process;
            process.start(gnuDiff, {u"-U%1"_qs.arg(context), oldPath, newPath});
            ASSERT_TRUE(process.waitForFinished(10000));
            // GNU diff puts two lines naming the files before the first hunk. Cutting after the
            // break before "@@" removes them; with no hunk, indexOf gives -1, the cut is at 0, and
            // the empty output stays empty.
            QString expected = QString::fromUtf8(process.readAllStandardOutput());
            // Our text starts at the first hunk.
            expected = expected.sliced(std::max<qsizetype>(expected.indexOf(u"\n@@"_qs) + 1, 0));
            EXPECT_EQ(diffOf(oldText, newText, context), expected.toStdString())
                << "round " << round << ", context " << context;
        }
    }
}

} // namespace
