/*
 * Tests searching and replacing text in files on disk, from choosing the files to the bytes
 * written back. A test writes small files with chosen bytes under one tree directory, runs
 * FindEngine over that tree or over a list of paths, and compares hits, reports and file contents
 * with known values. Selective replacement needs a search first, because it takes the hits and
 * their ids from it. Other tests call the needle extraction, the byte search and the line matcher
 * directly and hold them against a plainer way to the same answer, since a shortcut there must not
 * lose a match.
 */
#include "Core/Find/CandidateFile.h"
#include "Core/Find/CandidateWalk.h"
#include "Core/Find/FileQueryMatcher.h"
#include "Core/Find/FileReplacement.h"
#include "Core/Find/FileSearch.h"
#include "Core/Find/FindEngine.h"
#include "Core/TextFiles/TextFileIO.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>

#include <unistd.h>

namespace {

// With both flags left out, the pattern is plain text and letter case is ignored. Options not set
// here keep the defaults of FileSearchQuery.
FileSearchQuery query(const QString &pattern, bool useRegex = false, bool matchCase = false)
{
    FileSearchQuery made;
    made.pattern = pattern;
    made.options.useRegex = useRegex;
    made.options.matchCase = matchCase;
    return made;
}

// Holds the directory the tests search and the helpers that fill and read it. write takes a path
// relative to tree, while read takes a full path such as write returns.
class FileSearchTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // canonicalFilePath gives an empty string for a path that does not exist, so the directory
        // has to be made before tree is set. The canonical form has symbolic links resolved, which
        // lets paths in reports be compared with the ones written here.
        QDir().mkpath(pathFor(QStringLiteral("tree")));
        tree = QFileInfo(pathFor(QStringLiteral("tree"))).canonicalFilePath();
    }

    QString write(const QString &relative, const QByteArray &bytes)
    {
        return writeTestFile(tree + QLatin1Char('/') + relative, bytes);
    }

    static QByteArray read(const QString &path)
    {
        // Opened without the Text flag, so line breaks come back exactly as stored. If the file
        // cannot be opened, the failure is recorded and the result is empty, so a caller that
        // expects content fails as well.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QList<FileSearchHit> search(const FileSearchQuery &what, qsizetype maxHits = 5000) const
    {
        // No cancel check and no progress callback are passed. The default cap of 5000 lies above
        // what these tests produce, so a result is cut by it only where a test passes a smaller
        // maxHits.
        return FindEngine::searchFiles({tree, {}, {}, {}}, what, maxHits);
    }

    QString tree;
};

QByteArray utf16le(const QString &text)
{
    return QByteArray("\xFF\xFE", 2)
        + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// Each file holds "TODO" among bytes of its own encoding; replacing it must change those four
// bytes (two units in UTF-16) and nothing else.
TEST_F(FileSearchTest, SearchesAndReplacesEachEncodingByteForByte)
{
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {"utf16.txt", utf16le(u"caf\u00e9\r\nTODO \u65e5\r\n"_qs), utf16le(u"caf\u00e9\r\nDONE \u65e5\r\n"_qs)},
        {"cp1252.txt", QByteArray("caf\xE9 \x80 TODO\r\n"), QByteArray("caf\xE9 \x80 DONE\r\n")},
        // Shift-JIS for "日本語", whose second bytes fall in the ASCII range, around the word.
        {"sjis.txt", QByteArray("\x93\xFA\x96\x7B\x8C\xEA TODO \x83\x5C\n"),
         QByteArray("\x93\xFA\x96\x7B\x8C\xEA DONE \x83\x5C\n")},
        {"bom8.txt", QByteArray("\xEF\xBB\xBFTODO\n"), QByteArray("\xEF\xBB\xBF" "DONE\n")},
    };
    // Paths are collected in the order of cases, so one index serves both lists when the results
    // are read back.
    QStringList paths;
    for (const Case &each : cases)
        paths.append(write(QString::fromUtf8(each.name), each.before));

    // The lower-case pattern finds the upper-case word in four encodings at once. Checking
    // lineText shows that each file was decoded properly, not just that something was hit.
    const QList<FileSearchHit> hits = search(query(u"todo"_qs));
    ASSERT_EQ(hits.size(), 4);
    for (const FileSearchHit &hit : hits)
        EXPECT_TRUE(hit.lineText.contains(u"TODO"_qs)) << hit.path.toStdString();

    const FileReplacementReport report = FindEngine::replaceInFiles(paths, query(u"TODO"_qs), u"DONE"_qs, {});
    EXPECT_EQ(report.filesChanged, 4);
    EXPECT_EQ(report.replacements, 4);
    EXPECT_TRUE(report.failedFiles.isEmpty());
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(read(paths[i]), cases[i].after) << cases[i].name;
}

// Files are rewritten several at a time; the report still names them in the order given, and
// a file named twice (by another spelling of its path) is rewritten once.
TEST_F(FileSearchTest, ReplacesInManyFilesAndReportsThemInOrder)
{
    // 61 paths are passed for 60 files. A file without a match when i % 7 is 3, which holds for 3,
    // 10, 17 and so on up to 59, is one of nine expected in staleFiles. The other 51 hold two
    // matches each, so 102 replacements are expected.
    QStringList paths;
    QStringList stale;
    for (int i = 0; i < 60; ++i) {
        // Numbers are padded to two digits, so the names sort in the order they are written:
        // f00.txt, f01.txt and so on.
        const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        const bool matches = i % 7 != 3;
        paths.append(write(name, matches ? "one TODO two TODO\n" : "nothing here\n"));
        if (!matches)
            stale.append(name);
    }
    paths.append(tree + u"/./f00.txt"_qs);
    const FileReplacementReport report = FindEngine::replaceInFiles(paths, query(u"TODO"_qs), u"DONE"_qs, {});
    EXPECT_EQ(report.staleFiles, stale);
    EXPECT_EQ(report.filesChanged, 60 - stale.size());
    EXPECT_EQ(report.replacements, 2 * (60 - stale.size()));
    EXPECT_TRUE(report.failedFiles.isEmpty());
    // Stops at 60 and not at paths.size(), because the extra entry is a second spelling of
    // f00.txt.
    for (qsizetype i = 0; i < 60; ++i)
        EXPECT_EQ(read(paths[i]), i % 7 != 3 ? QByteArray("one DONE two DONE\n") : QByteArray("nothing here\n"));
}

TEST_F(FileSearchTest, AReplacementTheEncodingCannotHoldFailsThatFileOnly)
{
    // A lone E9 followed by a space is not valid UTF-8, so this file is read in a single-byte
    // encoding, which has no place for the two Japanese characters. The other file is pure ASCII
    // and can take them as UTF-8, three bytes each.
    const QByteArray latin = "caf\xE9 TODO\n";
    const QString narrow = write(u"narrow.txt"_qs, latin);
    const QString wide = write(u"wide.txt"_qs, "TODO\n");
    const FileReplacementReport report
        = FindEngine::replaceInFiles({narrow, wide}, query(u"TODO"_qs), u"\u65e5\u672c"_qs, {});
    // The report names the file relative to its directory, without the full path. The failed file
    // must keep its old bytes, and its failure must not stop the other one from being written.
    EXPECT_EQ(report.failedFiles, QStringList{u"narrow.txt"_qs});
    EXPECT_EQ(read(narrow), latin) << "no stand-in character is ever written";
    EXPECT_EQ(read(wide), QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\n"));
    EXPECT_EQ(report.filesChanged, 1);
}

TEST_F(FileSearchTest, KeepsEveryLineBreakAndWritesTypedOnesInTheFilesStyle)
{
    // Mixes the three break styles: CRLF after the first and last lines, a lone LF after the
    // second and a lone CR after the third. Normalizing the breaks while decoding or writing would
    // show up in the bytes.
    const QString mixed = write(u"mixed.txt"_qs, "a x\r\nb x\nc x\rd x\r\n");
    FileReplacementReport report = FindEngine::replaceInFiles({mixed}, query(u"x"_qs), u"yy"_qs, {});
    EXPECT_EQ(report.replacements, 4);
    EXPECT_EQ(read(mixed), QByteArray("a yy\r\nb yy\nc yy\rd yy\r\n"));

    // The typed "\n" is written as CRLF in all four places, even on the lines that themselves end
    // in LF or CR. The style is thus settled once for the file and not line by line, while the
    // breaks already there stay as they were.
    report = FindEngine::replaceInFiles({mixed}, query(u"yy"_qs), u"1\n2"_qs, {});
    EXPECT_EQ(read(mixed), QByteArray("a 1\r\n2\r\nb 1\r\n2\nc 1\r\n2\rd 1\r\n2\r\n"));
}

TEST_F(FileSearchTest, MapsCrlfHitsToTheEditorsText)
{
    write(u"crlf.txt"_qs, "ab\r\ncd\r\nfoo\r\n");
    const QList<FileSearchHit> hits = search(query(u"foo"_qs));
    ASSERT_EQ(hits.size(), 1);
    // range counts in the file's text, where "ab\r\n" and "cd\r\n" take four units each, so "foo"
    // starts at 8. editorRange counts in text whose breaks are a single "\n", so two units fall
    // away before it and it starts at 6.
    EXPECT_EQ(hits[0].line, 3);
    EXPECT_EQ(hits[0].range, (TextRange{8, 3}));
    EXPECT_EQ(hits[0].editorRange, (TextRange{6, 3}));
    EXPECT_EQ(hits[0].lineText, u"foo"_qs);

    // A match across a break keeps both lines and shrinks by the dropped "\r".
    const QList<FileSearchHit> spanning = search(query(u"b\\r\\nc"_qs, true));
    ASSERT_EQ(spanning.size(), 1);
    EXPECT_EQ(spanning[0].line, 1);
    // In the file the match is "b\r\nc", four units from 1. The editor holds "b\nc" there, so the
    // length becomes 3 while the start stays, as no break comes before it.
    EXPECT_EQ(spanning[0].editorRange, (TextRange{1, 3}));
    EXPECT_EQ(spanning[0].lineText, u"ab\r\ncd"_qs);
}

TEST_F(FileSearchTest, SkipsBinaryFilesButNotUtf16WithAMark)
{
    // The lengths are given explicitly because these literals hold zero bytes, at which a plain
    // conversion from a C string would stop. bare16.txt is UTF-16 too, but without the mark its
    // zero bytes make it count as binary.
    write(u"binary.dat"_qs, QByteArray("TODO\0\0", 6));
    write(u"wide.txt"_qs, utf16le(u"TODO\n"_qs));
    write(u"bare16.txt"_qs, QByteArray("T\0O\0D\0O\0", 8));
    const QList<FileSearchHit> hits = search(query(u"TODO"_qs));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_TRUE(hits[0].path.endsWith(u"wide.txt"_qs));
}

TEST_F(FileSearchTest, ThePreFilterNeverHidesAMatch)
{
    write(u"upper.txt"_qs, "HELLO\n");
    write(u"kelvin.txt"_qs, u"\u212A\n"_qs.toUtf8());
    // The needle is compared without regard to case here and exactly in the next search, so the
    // same file gives one hit and then none.
    EXPECT_EQ(search(query(u"hello"_qs)).size(), 1);
    EXPECT_EQ(search(query(u"hello"_qs, false, true)).size(), 0);
    // Ignoring case, the Kelvin sign is a "k" though its bytes hold none.
    EXPECT_EQ(search(query(u"k"_qs)).size(), 1);
    // The options are match case, whole word and regular expression, in that order. "a\d" leaves
    // just the single letter "a" as fixed text, which yields no needle. "Abc" is lowered because
    // case is ignored. "é" yields none, since its bytes depend on the file's encoding.
    EXPECT_EQ(FindEngine::literalNeedle(u"a\\d"_qs, {false, false, true}), std::nullopt);
    EXPECT_EQ(FindEngine::literalNeedle(u"Abc"_qs, {false, false, true}), QByteArray("abc"));
    EXPECT_EQ(FindEngine::literalNeedle(u"\u00e9"_qs, {}), std::nullopt);
}

// A file beyond ASCII without the needle's bytes is passed over unread by the engine only
// when none of its characters can fold into the needle: each file must give exactly what the
// engine finds in its whole text. Latin-1 files are read byte by byte, UTF-8 ones by character.
TEST_F(FileSearchTest, TextBeyondAsciiIsPassedOverOnlyWhereItCannotMatch)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString pattern;
        bool useRegex;
    };
    // The pattern is ASCII in each row, and the file holds a character that folds or seems to fold
    // into it, or accented or Greek letters that do not. The Latin-1 literal is split after DF
    // because the "e" that follows would be read as part of the hex escape.
    const Case cases[] = {
        {"kelvin", u"\u212Aernel\n"_qs.toUtf8(), u"kernel"_qs, false},
        {"long-s", u"\u017Fmall\n"_qs.toUtf8(), u"small"_qs, false},
        {"sharp-s", u"stra\u00DFe\n"_qs.toUtf8(), u"strasse"_qs, false},
        {"ligature", u"\uFB01le\n"_qs.toUtf8(), u"file"_qs, false},
        {"dotted-i", u"\u0130f\n"_qs.toUtf8(), u"if"_qs, false},
        {"latin1-sharp-s", QByteArray("stra\xDF" "e\n"), u"strasse"_qs, false},
        {"expression", u"\u017Ftruct a_t\n"_qs.toUtf8(), u"struct \\w+_t\\b"_qs, true},
        {"accents-only", u"caf\u00E9 na\u00EFve\n"_qs.toUtf8(), u"cafe"_qs, false},
        {"greek", u"\u03A3\u03C3\u03C2 sigma\n"_qs.toUtf8(), u"sigmas"_qs, false},
    };
    for (const Case &each : cases) {
        const QString path = write(QString::fromLatin1(each.name) + u".txt"_qs, each.bytes);
        const FileSearchQuery what = query(each.pattern, each.useRegex);
        // The expected count comes from matching the whole decoded text, with no pre-filter
        // involved. ASSERT_TRUE checks that the matching succeeded, not that it found something:
        // an empty list is a proper answer, as for "cafe" in a text that has only "café".
        const FindEngine::RangeList expected = FindEngine::matches(TextFileIO::decode(each.bytes).first, each.pattern, what.options,
                                                       std::nullopt, 500);
        ASSERT_TRUE(expected) << each.name;
        EXPECT_EQ(search(what).size(), expected->size()) << each.name;
        // Removed before the next round, so that each search sees one file and its count can be
        // compared with that file's matches alone.
        QFile::remove(path);
    }
}

// The bytes a regular expression's matches must all hold, read from its plain top level; where
// that cannot be told for sure, none, and every file is matched.
TEST(RequiredLiteral, TakesOnlyWhatEveryMatchHolds)
{
    // The longest run of fixed characters wins, and the first on a tie: "abc?def" has "ab" and
    // "def" and gives "def", while "ab+cd" has "ab" and "cd" and gives "ab". A character that may
    // be absent is left out of its run, as the "c" in "abc?def". Runs of one character give
    // nothing, as in "a.b.c". An expression that opens with a group or class gives none, even
    // where a later part is fixed.
    const QList<std::pair<QString, std::optional<QByteArray>>> cases{
        {u"struct \\w+_t\\b"_qs, QByteArray("struct ")},
        {u"abc?def"_qs, QByteArray("def")},
        {u"ab+cd"_qs, QByteArray("ab")},
        {u"x{2}yz"_qs, QByteArray("yz")},
        {u"a\\.b"_qs, QByteArray("a.b")},
        {u"bar(foo)?"_qs, QByteArray("bar")},
        {u"^int\\s+main$"_qs, QByteArray("main")},
        {u"foo|bar"_qs, std::nullopt},
        {u"(foo)bar"_qs, std::nullopt},
        {u"[abc]def"_qs, std::nullopt},
        {u"\\x41BC"_qs, std::nullopt},
        {u"\\QABC\\E"_qs, std::nullopt},
        {u"a.b.c"_qs, std::nullopt},
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(FindEngine::requiredLiteral(expression), expected) << expression.toStdString();
    // literalNeedle lowers the required text when case is ignored and keeps it as typed when case
    // must match.
    EXPECT_EQ(FindEngine::literalNeedle(u"Struct \\w"_qs, {false, false, true}), QByteArray("struct "));
    EXPECT_EQ(FindEngine::literalNeedle(u"Struct \\w"_qs, {true, false, true}), QByteArray("Struct "));
}

// The byte search of the pre-filter against a plain look at every place, in both cases.
TEST(FileSearchBytes, IndexOfFindsTheNeedleWhereverAPlainLookDoes)
{
    // Ends in "pthread_mute", one byte short of the longest needle, so a near match at the very
    // end must not be taken or read past. From 0, "pthread_mutex" is found at 2 when case is
    // ignored and at 16 otherwise. From 31 it is not found either way, as the upper-case copy
    // starts at 30.
    const QByteArray data = "xxPthread_Mutex pthread_mutex PTHREAD_MUTEXpthread_mute";
    for (const QByteArray &needle : {QByteArray("pthread_mutex"), QByteArray("x"), QByteArray("ex"), QByteArray("mute")}) {
        for (const bool ignoringCase : {true, false}) {
            // Runs up to and including data.size(), where nothing is left to search and the answer
            // has to be -1.
            for (qsizetype from = 0; from <= data.size(); ++from) {
                qsizetype plain = -1;
                for (qsizetype at = from; plain < 0 && at + needle.size() <= data.size(); ++at) {
                    const QByteArray here = data.mid(at, needle.size());
                    // Only the data is lowered, so when case is ignored the needle itself must
                    // already be in lower case, as literalNeedle delivers it.
                    if ((ignoringCase ? here.toLower() : here) == needle)
                        plain = at;
                }
                EXPECT_EQ(FindEngine::indexOf(data, needle, ignoringCase, from), plain)
                    << needle.constData() << " from " << from << (ignoringCase ? " ignoring case" : "");
            }
        }
    }
}

TEST_F(FileSearchTest, TheExpressionPreFilterNeverHidesAMatch)
{
    write(u"lower.h"_qs, "struct pair_t x;\n");
    write(u"upper.h"_qs, "STRUCT Pair_T y;\n");
    write(u"none.h"_qs, "union pair_t z;\n");
    // One of the two letters is the Kelvin sign, so the bytes never hold "kk" although the
    // expression matches the text.
    write(u"kelvin.txt"_qs, u"\u212Ak1\n"_qs.toUtf8());
    // none.h holds "pair_t" but not "struct ", so it gives no hit. With matchCase the upper-case
    // file drops out as well and one hit is left.
    EXPECT_EQ(search(query(u"struct \\w+_t\\b"_qs, true)).size(), 2);
    EXPECT_EQ(search(query(u"struct \\w+_t\\b"_qs, true, true)).size(), 1);
    // Ignoring case, the Kelvin sign is a "k" though its bytes hold none.
    EXPECT_EQ(search(query(u"kk\\d"_qs, true)).size(), 1);
}

TEST(FileQueryMatcherLines, KnowsWhenNoMatchCanReachPastALine)
{
    // The answer is cautious: false also covers "\S", which cannot match a line break at all. A
    // wrong true could lose matches, because a line looked at alone does not show what follows it.
    // In the two plain rows dots and brackets are ordinary characters, so what counts is whether
    // the text itself holds a break such as U+2028.
    const QList<std::tuple<QString, bool, bool>> cases{
        {u"struct \\w+_t\\b"_qs, true, true},
        {u"^int .*main$"_qs, true, true},
        {u"a\\.b\\d"_qs, true, true},
        {u"a\\sb"_qs, true, false},
        {u"a\\Sb"_qs, true, false},
        {u"a[^x]b"_qs, true, false},
        {u"(?s)a.b"_qs, true, false},
        {u"a\\nb"_qs, true, false},
        {u"a\\x0Ab"_qs, true, false},
        {u"a\\p{Zl}b"_qs, true, false},
        {u"a.b[x]"_qs, false, true},
        {u"a\u2028b"_qs, false, false},
    };
    for (const auto &[pattern, useRegex, expected] : cases)
        EXPECT_EQ(FileQueryMatcher::staysOnOneLine(query(pattern, useRegex)), expected) << pattern.toStdString();
}

// Matching only the lines that hold the needle finds what matching the whole text finds: at
// line edges, with several matches on a line, across every kind of line break.
TEST(FileQueryMatcherLines, MatchingTheNeedlesLinesFindsWhatTheWholeTextHolds)
{
    // Covers the edges: two matches on the first line, breaks of CRLF, CR and LF, "d_tt" failing
    // just before a real match on the same line, "struct" cut from its name by a break, and a last
    // line without one.
    const QByteArray bytes = "struct a_t x; struct b_t y;\r\nSTRUCT c_t\rno struct here\n"
                             "struct d_tt struct e_t\nstruct\nf_t struct g_t";
    // The data is ASCII, so each byte becomes one character, and a position in bytes is the same
    // position in text.
    const QString text = QString::fromLatin1(bytes);
    for (const bool matchCase : {false, true}) {
        for (const QString &pattern : {u"struct \\w+_t\\b"_qs, u"\\bstruct [a-z]_t"_qs, u"^struct \\w"_qs, u"_t$"_qs}) {
            const FileQueryMatcher matcher(query(pattern, true, matchCase));
            EXPECT_EQ(matcher.ranges(text, bytes, -1), matcher.ranges(text, -1)) << pattern.toStdString();
        }
    }
}

TEST_F(FileSearchTest, CapsHitsPerFileAndPerSearch)
{
    write(u"many.txt"_qs, QByteArray("x ").repeated(600));
    write(u"more.txt"_qs, "x\n");
    // 500 of the 600 matches in many.txt, the most one file may give, plus the single one in
    // more.txt.
    EXPECT_EQ(search(query(u"x"_qs)).size(), 501);
    const QList<FileSearchHit> three = search(query(u"x"_qs), 3);
    ASSERT_EQ(three.size(), 3);
    // The matches in many.txt lie at 0, 2 and 4, so the third hit being at 4 shows that the three
    // came from that file in order.
    EXPECT_EQ(three[2].range, (TextRange{4, 1}));
    // An empty pattern and an expression that does not compile both give no hits, not a match at
    // each position.
    EXPECT_TRUE(search(query(u""_qs)).isEmpty());
    EXPECT_TRUE(search(query(u"("_qs, true)).isEmpty());
}

TEST_F(FileSearchTest, RefusesFilesThatAreTooLargeOrNotFiles)
{
    // One byte over the limit, and filled with the character searched for below, so reading it by
    // mistake would add hits.
    const QString large = write(u"large.txt"_qs, QByteArray(CandidateWalk::sizeLimit + 1, 'x'));
    EXPECT_EQ(CandidateFile::read(large).error(), CandidateFile::Problem::tooLarge);
    const QString link = tree + u"/link.txt"_qs;
    // The target is relative and so resolves next to the link, to a file that exists. Following it
    // would report tooLarge, so unreadable shows that the link itself is refused.
    ASSERT_EQ(::symlink("large.txt", QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(CandidateFile::read(link).error(), CandidateFile::Problem::unreadable);
    // A search neither matches the large file nor counts it among the files searched.
    write(u"small.txt"_qs, "x\n");
    // Overwritten on each progress call, so it ends up holding the last count reported.
    qint64 searched = 0;
    const QList<FileSearchHit> hits = FindEngine::searchFiles(
        {tree, {}, {}, {}}, query(u"x"_qs), 5000, {}, [&searched](qint64 files, const QList<FileSearchHit> &) { searched = files; });
    EXPECT_EQ(hits.size(), 1);
    EXPECT_EQ(searched, 1);
}

TEST_F(FileSearchTest, CancellingStopsTheSearchAtOnce)
{
    for (int i = 0; i < 200; ++i)
        write(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "needle\n");
    // Atomic, so the cancel check may read it from another thread than the one that sets it. The
    // two plain counters rely on progress calls not running at the same time.
    std::atomic<bool> cancelled = false;
    qint64 lastCount = 0;
    qint64 callsAfterCancel = 0;
    const QList<FileSearchHit> hits = FindEngine::searchFiles(
        {tree, {}, {}, {}}, query(u"needle"_qs), 5000, [&cancelled] { return cancelled.load(); },
        [&](qint64 searched, const QList<FileSearchHit> &) {
            if (cancelled)
                ++callsAfterCancel;
            lastCount = searched;
            // Needs the count to go up one file at a time, or 10 could be stepped over and the
            // search would run to the end. With one match in each file, ten files searched means
            // ten hits kept.
            if (searched == 10)
                cancelled = true;
        });
    EXPECT_EQ(lastCount, 10);
    EXPECT_EQ(callsAfterCancel, 0);
    EXPECT_EQ(hits.size(), 10);
}

// Adds nothing to the fixture; it gives the tests that replace chosen hits a suite name of their
// own.
class SelectiveReplacementTest : public FileSearchTest {};

TEST_F(SelectiveReplacementTest, ReplacesTheChosenAndMovesTheRest)
{
    // "abc" at 10, 20 and 30.
    const QString path = write(u"three.txt"_qs, "0123456789abc4567890abc4567890abc\n");
    const QList<FileSearchHit> hits = search(query(u"abc"_qs));
    ASSERT_EQ(hits.size(), 3);
    // The third hit is left out of the chosen ids, though it matches the same query and sits on
    // the same line as the other two.
    const SelectiveReplacement result
        = FindEngine::replace(hits, {hits[0].id, hits[1].id}, query(u"abc"_qs), u"VWXYZ"_qs, {});
    EXPECT_EQ(result.report.replacements, 2);
    EXPECT_EQ(result.report.filesChanged, 1);
    EXPECT_EQ(read(path), QByteArray("0123456789VWXYZ4567890VWXYZ4567890abc\n"));
    ASSERT_EQ(result.remainingHits.size(), 1);
    EXPECT_EQ(result.remainingHits[0].id, hits[2].id);
    // Each replacement is two units longer than "abc", and two of them come before this hit, so it
    // moves from 30 to 34. It keeps its id, and its lineText is taken from the rewritten line.
    EXPECT_EQ(result.remainingHits[0].range, (TextRange{34, 3}));
    EXPECT_EQ(result.remainingHits[0].lineText, u"0123456789VWXYZ4567890VWXYZ4567890abc"_qs);
    EXPECT_TRUE(result.report.rewrittenPaths.contains(path));
}

TEST_F(SelectiveReplacementTest, LeavesAFileThatChangedAloneAndSkipsDirtyOnes)
{
    const QString changed = write(u"changed.txt"_qs, "one abc\ntwo abc\n");
    const QString dirty = write(u"dirty.txt"_qs, "abc\n");
    const QString kept = write(u"kept.txt"_qs, "abc\r\nabc\r\n");
    const QList<FileSearchHit> hits = search(query(u"abc"_qs));
    ASSERT_EQ(hits.size(), 5);
    // The new text has the same length, and both hits still read "abc" at their old places. The
    // file counts as changed all the same, and even the hit on the untouched first line is not
    // replaced.
    write(u"changed.txt"_qs, "one abc\ntwX abc\n");
    QSet<QUuid> all;
    for (const FileSearchHit &hit : hits)
        all.insert(hit.id);
    const SelectiveReplacement result = FindEngine::replace(hits, all, query(u"abc"_qs), u"z\nz"_qs, {dirty});
    // The dirty file is skipped without being listed as stale.
    EXPECT_EQ(result.report.staleFiles, QStringList{u"changed.txt"_qs});
    EXPECT_EQ(read(changed), QByteArray("one abc\ntwX abc\n"));
    EXPECT_EQ(read(dirty), QByteArray("abc\n"));
    EXPECT_EQ(read(kept), QByteArray("z\r\nz\r\nz\r\nz\r\n"));
    // The two hits of the changed file and the one in the dirty file stay; the two in kept.txt
    // were replaced.
    EXPECT_EQ(result.remainingHits.size(), 3);
}

TEST_F(SelectiveReplacementTest, NeverWritesThroughALinkPutInTheFilesPlace)
{
    const QString path = write(u"a.txt"_qs, "abc\n");
    const QString target = write(u"target.txt"_qs, "xyz\n");
    const QList<FileSearchHit> hits = search(query(u"abc"_qs));
    ASSERT_EQ(hits.size(), 1);
    // symlink fails if the name is already taken, so the file found by the search has to go first.
    QFile::remove(path);
    ASSERT_EQ(::symlink("target.txt", QFile::encodeName(path).constData()), 0);
    const SelectiveReplacement result = FindEngine::replace(hits, {hits[0].id}, query(u"abc"_qs), u"q"_qs, {});
    // The hit's path now leads to target.txt. The replacement must notice this and write nothing,
    // neither to the target nor over the link.
    EXPECT_EQ(result.report.filesChanged, 0);
    EXPECT_EQ(read(target), QByteArray("xyz\n"));
}

} // namespace
