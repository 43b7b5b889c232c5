/*
 * Checks that text files are read, decoded, encoded and saved without losing anything, and that a
 * refused operation leaves the disk as it was. Loading picks an encoding and a line ending and
 * turns the breaks into LF; saving writes LF as the chosen ending, adds the encoding's mark and
 * reports a `TextFileError` on failure. Most tests drive a table of cases through a file in the
 * test's own folder, then compare the raw bytes or decode them again. Some change state beyond
 * that folder, such as process limits or permissions, and must put it back before an assertion can
 * leave the test.
 */
#include "Core/TextFiles/TextFileIO.h"

#include "support/FileSizeLimit.h"
#include "support/IsolatedTest.h"
#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Code = TextFileError::Code;

// Takes its digits in pairs, so adjacent literals such as `"61" "8790" "62"` join into one string
// first and can be split where the characters split.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// Spaced hex makes invisible bytes visible in a failure message: a mark and a letter print as "ef
// bb bf 61".
std::string show(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

class TextFileIOTest : public IsolatedTest {
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        return writeTestFile(pathFor(name), bytes);
    }

    // A file that can't be opened gives a marker text instead of an empty array. Otherwise a
    // missing file would pass for the correct result of saving empty text.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Every character lies in every one of the eleven encodings, so no save fails for its sake.
    QString fileWithAsciiText()
    {
        return write(QStringLiteral("old.txt"), QByteArrayLiteral("old content\n"));
    }
};

// --- Reading ------------------------------------------------------------------------------------

TEST_F(TextFileIOTest, LoadDecidesEncodingAndLineEndingAndNormalisesBreaks)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        QString text;
        const TextEncoding &encoding;
        LineEnding lineEnding;
    };
    // The long votes below build on these 200 breaks. With a limit of 401 counted breaks, 200
    // against 200 leaves exactly one to settle the matter.
    const QString twoHundredLf = repeated(u"a\n"_qs, 200);
    // The encoding is tried in a fixed order: a mark whose remaining bytes are valid, strict
    // UTF-8, Windows-1252, and Latin-1 for bytes that Windows-1252 leaves unassigned. When a mark
    // is followed by invalid bytes, the mark itself becomes text: EF BB BF E9 loads as four
    // Windows-1252 characters. For the ending, the larger count wins and CRLF wins its ties:
    // `a\r\nb\rc` has one CRLF and one CR and is taken as CRLF.
    const Case cases[] = {
        {"empty file", {}, u""_qs, TextEncoding::utf8(), LineEnding::lf},
        {"UTF-8 mark", hex("efbbbf61"), u"a"_qs, TextEncoding::utf8BOM(), LineEnding::lf},
        {"UTF-8 mark, then invalid UTF-8", hex("efbbbfe9"), u"\u00ef\u00bb\u00bf\u00e9"_qs,
         TextEncoding::windows1252(), LineEnding::lf},
        {"UTF-8 mark twice keeps the second", hex("efbbbfefbbbf61"), u"\ufeffa"_qs, TextEncoding::utf8BOM(),
         LineEnding::lf},
        {"UTF-16 LE mark", hex("fffe6100"), u"a"_qs, TextEncoding::utf16LE(), LineEnding::lf},
        {"UTF-16 BE mark", hex("feff0061"), u"a"_qs, TextEncoding::utf16BE(), LineEnding::lf},
        {"UTF-16 LE, not UTF-32", hex("fffe0000"), QString(QChar(0)), TextEncoding::utf16LE(), LineEnding::lf},
        {"UTF-16 LE with CRLF", hex("fffe61000d000a006200"), u"a\nb"_qs, TextEncoding::utf16LE(), LineEnding::crlf},
        {"UTF-16 LE, odd length", hex("fffe61"), u"\u00ff\u00fea"_qs, TextEncoding::windows1252(), LineEnding::lf},
        {"UTF-16 LE, lone surrogate", hex("fffe00d8"), u"\u00ff\u00fe\u0000\u00d8"_qs, TextEncoding::windows1252(),
         LineEnding::lf},
        {"UTF-16 without a mark is UTF-8", hex("61006200"), u"a\u0000b\u0000"_qs, TextEncoding::utf8(),
         LineEnding::lf},
        {"strict UTF-8", hex("636166c3a920f09f9880"), u"caf\u00e9 \U0001F600"_qs, TextEncoding::utf8(),
         LineEnding::lf},
        {"UTF-8 noncharacter is well formed", hex("efbfbf"), u"\uffff"_qs, TextEncoding::utf8(), LineEnding::lf},
        {"highest scalar", hex("f48fbfbf"), u"\U0010FFFF"_qs, TextEncoding::utf8(), LineEnding::lf},
        {"lone E9", hex("e9"), u"\u00e9"_qs, TextEncoding::windows1252(), LineEnding::lf},
        {"euro sign", hex("80"), u"\u20ac"_qs, TextEncoding::windows1252(), LineEnding::lf},
        {"stray continuation", hex("6180"), u"a\u20ac"_qs, TextEncoding::windows1252(), LineEnding::lf},
        {"overlong form", hex("c080"), u"\u00c0\u20ac"_qs, TextEncoding::windows1252(), LineEnding::lf},
        {"encoded surrogate", hex("eda080"), u"\u00ed\u00a0\u20ac"_qs, TextEncoding::windows1252(), LineEnding::lf},
        {"cut off at the end", hex("61e282"), u"a\u00e2\u201a"_qs, TextEncoding::windows1252(), LineEnding::lf},
        // F4 90 80 80 lies above U+10FFFF, and 90 is unassigned in Windows-1252.
        {"beyond U+10FFFF", hex("f4908080"), u"\u00f4\u0090\u0080\u0080"_qs, TextEncoding::latin1(),
         LineEnding::lf},
        {"Windows-1252 hole", hex("8161"), u"\u0081a"_qs, TextEncoding::latin1(), LineEnding::lf},
        {"CRLF majority", QByteArrayLiteral("a\r\nb\nc\r\n"), u"a\nb\nc\n"_qs, TextEncoding::utf8(),
         LineEnding::crlf},
        {"CRLF against CR", QByteArrayLiteral("a\r\nb\rc"), u"a\nb\nc"_qs, TextEncoding::utf8(), LineEnding::crlf},
        {"CR majority", QByteArrayLiteral("a\rb\rc\n"), u"a\nb\nc\n"_qs, TextEncoding::utf8(), LineEnding::cr},
        {"CR at the very end", QByteArrayLiteral("a\r\nb\r\n\r"), u"a\nb\n\n"_qs, TextEncoding::utf8(),
         LineEnding::crlf},
        {"CR before CRLF", QByteArrayLiteral("\r\r\na\r\r"), u"\n\na\n\n"_qs, TextEncoding::utf8(), LineEnding::cr},
        // The vote stops after the 401st break: 300 CRLF against 101 LF.
        {"300 CRLF then 500 LF", (repeated(u"a\r\n"_qs, 300) + repeated(u"a\n"_qs, 500)).toUtf8(),
         repeated(u"a\n"_qs, 800), TextEncoding::utf8(), LineEnding::crlf},
        // 200 LF, 200 CRLF and one CR are counted; the CRs after the limit would have won.
        {"tie at the limit", (twoHundredLf + repeated(u"a\r\n"_qs, 200) + repeated(u"a\r"_qs, 500)).toUtf8(),
         repeated(u"a\n"_qs, 900), TextEncoding::utf8(), LineEnding::crlf},
        // The 401st break is the CR that breaks the tie: 200 LF against 201 CR.
        {"401st break decides", (twoHundredLf + repeated(u"a\r"_qs, 202)).toUtf8(), repeated(u"a\n"_qs, 402),
         TextEncoding::utf8(), LineEnding::cr},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // The same path is written anew for each case, so a verdict can come only from the bytes
        // and not from the name.
        const auto loaded = TextFileIO::load(write(QStringLiteral("in.txt"), testCase.bytes));
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message.toStdString();
        // Comparing UTF-16 code units keeps zeros, noncharacters and a second U+FEFF significant,
        // where a conversion for display could blur them.
        EXPECT_EQ(loaded->text.toStdU16String(), testCase.text.toStdU16String());
        EXPECT_EQ(loaded->encoding.id.toStdString(), testCase.encoding.id.toStdString());
        EXPECT_EQ(LineEndings::rawValue(loaded->lineEnding).toStdString(),
            LineEndings::rawValue(testCase.lineEnding).toStdString());
    }
}

// Files of several megabytes are decoded in parts on several threads; wherever the parts are
// cut, the verdict and the text must be those of one pass.
TEST_F(TextFileIOTest, LargeUtf8DecodesAsInOnePass)
{
    // Where two to eight parts would be cut before moving on to the next character.
    const auto cutsOf = [](qsizetype size) {
        // For n parts the inner cuts lie at size * part / n, rounded down. Two to eight parts give
        // 28 cuts, some of them equal, such as one half and two quarters.
        std::vector<qsizetype> cuts;
        for (qsizetype parts = 2; parts <= 8; ++parts) {
            for (qsizetype part = 1; part < parts; ++part)
                cuts.push_back(size * part / parts);
        }
        return cuts;
    };

    // One, two, three and four bytes per character, and a length that puts the cuts at every
    // place in and between them.
    const QString mixed = u"a\u00e9\u20ac\U0001F600"_qs.repeated(630001) + u"abc"_qs;
    // The repeated group takes 1 + 2 + 3 + 4 = 10 bytes, so the whole is 6,300,013 bytes. The cut
    // in halves falls at 3,150,006, offset 6 in a group, where the four-byte character starts; the
    // first cut in thirds falls at 2,100,004, offset 4, inside the euro sign.
    const QByteArray bytes = mixed.toUtf8();
    EXPECT_EQ(TextFileIO::decode(bytes), std::pair(mixed, TextEncoding::utf8()));

    // A U+FEFF that begins a part stays in the text: it is no byte-order mark there.
    QString marks = QString(bytes.size() / 3, QChar(0x20AC));
    // Adding 2 before dividing by 3 rounds up to the first character that starts at or after the
    // cut. The first of eight cuts is byte 787,501, inside character 262,500, so character 262,501
    // is replaced. U+FEFF takes three bytes in UTF-8 just as U+20AC does, so the replacements
    // don't move the cuts.
    for (qsizetype cut : cutsOf(marks.size() * 3))
        marks[(cut + 2) / 3] = QChar(0xFEFF);
    EXPECT_EQ(TextFileIO::decode(marks.toUtf8()), std::pair(marks, TextEncoding::utf8()));

    // A bad byte at a cut, or a run of continuation bytes across it.
    for (qsizetype cut : cutsOf(bytes.size())) {
        // FF occurs nowhere in UTF-8. Five continuation bytes from `cut - 2` reach two bytes past
        // the cut, and no character has more than three, so the run is invalid however it is
        // divided. A part that merely skips continuation bytes to find its first character must
        // not lose them unnoticed.
        for (const auto &[at, defect] :
            {std::pair{cut, QByteArray("\xFF")}, std::pair{cut - 2, QByteArray(5, '\x80')}}) {
            QByteArray broken = bytes;
            // Replacing as many bytes as the defect has keeps the length, and with it the places
            // where the parts are cut.
            broken.replace(at, defect.size(), defect);
            EXPECT_FALSE(TextFileIO::decodeStrictly(broken, TextEncoding::utf8())) << "defect at " << at;
        }
    }
}

TEST_F(TextFileIOTest, AReportedLoadTellsItsProgressAndStopsWhenCancelled)
{
    // Three and a bit slices of the read, with breaks to normalise.
    const QByteArray bytes = QByteArray("line\r\n").repeated(5'000'000);
    const QString path = write(QStringLiteral("big.txt"), bytes);

    QList<qint64> reported;
    TextFileIO::ReadProgress progress;
    // The total must be the same in every report, and the amounts read must never go down. The
    // last one has to equal the size, or a progress display would stop short of the end.
    progress.advanced = [&reported, &bytes](qint64 read, qint64 size) {
        EXPECT_EQ(size, bytes.size());
        reported << read;
    };
    const auto loaded = TextFileIO::load(path, progress);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, *TextFileIO::load(path)) << "the same as a load without reports";
    ASSERT_GE(reported.size(), 3);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.last(), bytes.size());
    // `isDetached` is true only while no other `QString` shares the data. A second owner left
    // behind by the load would force a copy of the whole text at its first change.
    EXPECT_TRUE(loaded->text.isDetached()) << "the text is nobody else's, so a storage takes it as it is";

    // Given up after the first slice: the rest is never read.
    qsizetype reads = 0;
    TextFileIO::ReadProgress giveUp;
    giveUp.advanced = [&reads](qint64, qint64) { ++reads; };
    // Cancelling becomes true only after the first report. The count of one at the end then shows
    // that no further slice was reported once the answer had changed.
    giveUp.isCancelled = [&reads] { return reads > 0; };
    const auto cancelled = TextFileIO::load(path, giveUp);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().code, Code::cancelled);
    EXPECT_EQ(reads, 1);
}

// A large file is read in parts side by side: every byte lands in its place, with or without
// reports on the way.
TEST_F(TextFileIOTest, ALargeFileReadInPartsHoldsEveryByteInItsPlace)
{
    // The multiplication scatters the numbers, so neighbouring stretches of the file differ and a
    // part put in the wrong place changes the text. Digits, spaces and LF are the same in Latin-1
    // and UTF-8, and with no CR there is nothing to normalise, so the loaded text can be compared
    // with the bytes directly.
    QByteArray bytes;
    for (qint64 line = 0; bytes.size() < 21'000'000; ++line)
        bytes += QByteArray::number(line * 2654435761 % 1000003) + (line % 3 == 0 ? "\n" : " ");
    const QString path = write(QStringLiteral("parts.txt"), bytes);
    const auto loaded = TextFileIO::load(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->text == QString::fromLatin1(bytes)) << "the text as the file holds it";
    // A `ReadProgress` with no callbacks set has to work too: the load must not call what isn't
    // there.
    const auto reported = TextFileIO::load(path, TextFileIO::ReadProgress{});
    ASSERT_TRUE(reported.has_value());
    EXPECT_TRUE(*reported == *loaded);
    const auto contents = TextFileIO::readContents(path);
    ASSERT_TRUE(contents.has_value());
    // Large values are compared inside `EXPECT_TRUE`, because `EXPECT_EQ` would print megabytes
    // when it fails.
    EXPECT_TRUE(*contents == bytes);
}

// A save in two steps (encoded in parts side by side, then written) writes the bytes of a save
// in one, and names the same unwritable character, wherever the parts are cut.
TEST_F(TextFileIOTest, AnEncodedThenWrittenSaveIsTheSaveInOneStep)
{
    // Surrogate pairs and breaks at every offset the parts may be cut at.
    const QString long_ = u"ab\U0001F600\n\u00e9"_qs.repeated(1'500'001);
    const QString path = pathFor(QStringLiteral("two-steps.txt"));
    const QString reference = pathFor(QStringLiteral("one-step.txt"));
    // Both encodings write a mark, which must appear once at the front of the file and not at the
    // start of every part.
    for (const TextEncoding &encoding : {TextEncoding::utf8BOM(), TextEncoding::utf16BE()}) {
        for (LineEnding lineEnding : LineEndings::allCases) {
            SCOPED_TRACE(encoding.name.toStdString() + " " + LineEndings::rawValue(lineEnding).toStdString());
            // The two-step save and the one-step save go to different files, so neither can pass
            // on bytes the other left behind.
            const auto encoded = TextFileIO::encode(long_, path, encoding, lineEnding);
            ASSERT_TRUE(encoded.has_value());
            ASSERT_TRUE(TextFileIO::write(*encoded, path).has_value());
            ASSERT_TRUE(TextFileIO::save(long_, reference, encoding, lineEnding).has_value());
            EXPECT_TRUE(read(path) == read(reference));
        }
    }
    // A character Latin-1 cannot hold, late in the text: named as a save in one step names it.
    QString unwritable = QString(9'000'000, u'a');
    for (qsizetype line = 1000; line < unwritable.size(); line += 1000)
        unwritable[line] = u'\n';
    unwritable[8'765'432] = QChar(0x20AC);
    const auto refused = TextFileIO::encode(unwritable, path, TextEncoding::latin1(), LineEnding::lf);
    ASSERT_FALSE(refused.has_value());
    const auto saved = TextFileIO::save(unwritable, path, TextEncoding::latin1(), LineEnding::lf);
    ASSERT_FALSE(saved.has_value());
    // Equal messages mean that the character, its line and the rest of the wording agree, not
    // merely that both ways refused.
    EXPECT_EQ(refused.error().message, saved.error().message);
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("line 8766"))) << refused.error().message.toStdString();
}

TEST_F(TextFileIOTest, LineEndingVote)
{
    // Ties go to CRLF first, then to LF, then to CR: `a\nb\r\n` is one against one and gives CRLF,
    // `a\rb\n` gives LF. Text without a break gives LF. In `a\r\r\n` the first CR stands alone and
    // the second belongs to the CRLF, so that is a tie as well.
    const std::pair<QString, LineEnding> cases[] = {
        {u""_qs, LineEnding::lf},
        {u"abc"_qs, LineEnding::lf},
        {u"a\r\nb\nc\r\n"_qs, LineEnding::crlf},
        {u"a\nb\r\n"_qs, LineEnding::crlf},
        {u"a\rb\n"_qs, LineEnding::lf},
        {u"a\rb\rc\n"_qs, LineEnding::cr},
        {u"a\r"_qs, LineEnding::cr},
        {u"a\r\r\n"_qs, LineEnding::crlf},
        {u"\U0001F600\r\U0001F600\r\U0001F600\n"_qs, LineEnding::cr},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(TextFileIO::detectLineEnding(text), expected);
    }
}

// --- Writing ------------------------------------------------------------------------------------

TEST_F(TextFileIOTest, SaveWritesEncodingMarkAndLineEnding)
{
    struct Case {
        QString text;
        const TextEncoding &encoding;
        LineEnding lineEnding;
        QByteArray bytes;
    };
    // Only LF is replaced by the chosen ending, and before the text is encoded: in UTF-16 LE a
    // CRLF becomes 0D 00 0A 00. Empty text still gets its mark, so an empty file with a UTF-8 mark
    // holds three bytes.
    const Case cases[] = {
        {u"a"_qs, TextEncoding::utf8BOM(), LineEnding::lf, hex("efbbbf61")},
        {u""_qs, TextEncoding::utf8BOM(), LineEnding::crlf, hex("efbbbf")},
        {u""_qs, TextEncoding::utf8(), LineEnding::lf, {}},
        {u"a\nb"_qs, TextEncoding::utf16LE(), LineEnding::crlf, hex("fffe61000d000a006200")},
        {u"a\nb"_qs, TextEncoding::utf16BE(), LineEnding::cr, hex("feff0061000d0062")},
        // A CR already in the text is written as it is.
        {u"a\rb\n"_qs, TextEncoding::utf8(), LineEnding::crlf, hex("610d620d0a")},
        {u"\u00e9\n"_qs, TextEncoding::latin1(), LineEnding::cr, hex("e90d")},
        {u"\u20ac"_qs, TextEncoding::windows1252(), LineEnding::lf, hex("80")},
        {u"\u03c0"_qs, TextEncoding::macRoman(), LineEnding::lf, hex("b9")},
        {u"\u0416"_qs, TextEncoding::windows1251(), LineEnding::lf, hex("c6")},
        {u"\u65e5\u672c"_qs, TextEncoding::shiftJIS(), LineEnding::lf, hex("93fa967b")},
        {u"\u65e5\u672c"_qs, TextEncoding::eucJP(), LineEnding::lf, hex("c6fccbdc")},
        {u"a\n"_qs, TextEncoding::ascii(), LineEnding::crlf, hex("610d0a")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(
            testCase.encoding.id.toStdString() + " " + LineEndings::rawValue(testCase.lineEnding).toStdString());
        const QString path = pathFor(QStringLiteral("out.txt"));
        const auto saved = TextFileIO::save(testCase.text, path, testCase.encoding, testCase.lineEnding);
        ASSERT_TRUE(saved.has_value()) << saved.error().message.toStdString();
        // The file is read back raw instead of through `load`, which would hide a wrong mark or
        // ending behind its own detection.
        EXPECT_EQ(show(read(path)), show(testCase.bytes));
    }
}

TEST_F(TextFileIOTest, EveryEncodingAndLineEndingRoundTrips)
{
    // Text each encoding can hold, on several lines. The six that decoding can tell apart by
    // itself must also come back through `load` as they went out.
    const QString unicode = u"caf\u00e9 \u20ac \U0001F600\n\u65e5\u672c\u8a9e\n\nend"_qs;
    // Each sample stays within what its encoding can hold. The Latin-1 one contains U+0081 on
    // purpose: Windows-1252 has no character for that byte, so `load` must go on to Latin-1
    // instead of stopping one step earlier.
    const std::pair<const TextEncoding &, QString> samples[] = {
        {TextEncoding::utf8(), unicode},
        {TextEncoding::utf8BOM(), unicode},
        {TextEncoding::utf16LE(), unicode},
        {TextEncoding::utf16BE(), unicode},
        {TextEncoding::latin1(), u"caf\u00e9\n\u0081\u00ff\n"_qs},
        {TextEncoding::windows1252(), u"caf\u00e9 \u20ac \u201cquoted\u201d\nend"_qs},
        {TextEncoding::macRoman(), u"caf\u00e9 \u03c0 \u2211 \uf8ff\nend"_qs},
        {TextEncoding::windows1251(), u"\u041f\u0440\u0438\u0432\u0435\u0442\n\u0451\u0436"_qs},
        {TextEncoding::shiftJIS(), u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8\nabc"_qs},
        {TextEncoding::eucJP(), u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8\nabc"_qs},
        {TextEncoding::ascii(), u"plain\ttext\n~\n"_qs},
    };
    const QString path = pathFor(QStringLiteral("round.txt"));
    for (const auto &[encoding, text] : samples) {
        for (LineEnding lineEnding : LineEndings::allCases) {
            SCOPED_TRACE(encoding.id.toStdString() + " " + LineEndings::rawValue(lineEnding).toStdString());
            const auto saved = TextFileIO::save(text, path, encoding, lineEnding);
            ASSERT_TRUE(saved.has_value()) << saved.error().message.toStdString();

            QByteArray bytes = read(path);
            const QByteArray bom = encoding.bom().value_or(QByteArray());
            ASSERT_TRUE(bytes.startsWith(bom));
            // The mark belongs to the file and not to its text, so it is cut off before the strict
            // decoding, whose result is compared with text that has no U+FEFF in front.
            bytes.remove(0, bom.size());
            const std::optional<QString> decoded = TextFileIO::decodeStrictly(bytes, encoding);
            ASSERT_TRUE(decoded.has_value());
            // `decodeStrictly` leaves the breaks as the bytes have them, so the expected text
            // needs the ending put in. The copy made by `QString(text)` keeps the sample itself
            // unchanged for the next ending.
            EXPECT_EQ(decoded->toStdU16String(),
                QString(text).replace(u'\n', LineEndings::separator(lineEnding).toString()).toStdU16String());

            const auto loaded = TextFileIO::load(path);
            ASSERT_TRUE(loaded.has_value());
            // Without a mark, some encodings can't be told from others: the US-ASCII sample is
            // also valid UTF-8. For these the text read back isn't compared; it is only checked
            // that the encoding is not one that detection should have recognised.
            if (loaded->encoding == encoding) {
                EXPECT_EQ(loaded->text.toStdU16String(), text.toStdU16String());
                EXPECT_EQ(loaded->lineEnding, lineEnding);
            } else {
                const bool detectable = encoding.usesBOM || encoding == TextEncoding::utf8()
                    || encoding == TextEncoding::windows1252() || encoding == TextEncoding::latin1();
                EXPECT_FALSE(detectable) << "read back as " << loaded->encoding.id.toStdString();
            }
        }
    }
}

// A long text is saved a part at a time; wherever a part ends (inside a surrogate pair, between
// a CR and an LF, just before a break), the file is the one a single pass would write.
TEST_F(TextFileIOTest, LongTextsSaveAsInOnePass)
{
    // The CR before each LF stays in the text as it is, so saving with CRLF turns `\r\n` into
    // `\r\r\n`. A saver that looked at the last unit of one part and the first of the next and
    // took them for one finished break would fail here.
    const std::pair<const TextEncoding &, QString> samples[] = {
        {TextEncoding::utf8(), u"ab\U0001F600\r\n"_qs},
        {TextEncoding::utf16BE(), u"ab\U0001F600\r\n"_qs},
        {TextEncoding::shiftJIS(), u"\u65e5\u672c\r\n"_qs},
    };
    const QString path = pathFor(QStringLiteral("long.txt"));
    for (const auto &[encoding, piece] : samples) {
        // Shifting the text by each offset within its period puts every unit of it at the end
        // of a part, whatever the parts' length.
        for (qsizetype shift = 0; shift < piece.size(); ++shift) {
            // The first piece has six units, the surrogate pair counting as two, so 200,000 / 6
            // gives 33,333 repeats and shifts from 0 to 5. The Shift_JIS piece has four units and
            // 50,000 repeats.
            const QString text = QString(shift, u'x') + piece.repeated(int(200'000 / piece.size()));
            for (LineEnding lineEnding : LineEndings::allCases) {
                SCOPED_TRACE(encoding.id.toStdString() + " " + LineEndings::rawValue(lineEnding).toStdString()
                    + " shifted by " + std::to_string(shift));
                const auto saved = TextFileIO::save(text, path, encoding, lineEnding);
                ASSERT_TRUE(saved.has_value()) << saved.error().message.toStdString();
                // Slicing off the mark throws nothing away unseen in the encodings without one,
                // where the length is zero.
                const QByteArray bytes = read(path).sliced(encoding.bom().value_or(QByteArray()).size());
                const std::optional<QString> back = TextFileIO::decodeStrictly(bytes, encoding);
                ASSERT_TRUE(back.has_value());
                EXPECT_TRUE(*back == QString(text).replace(u'\n', LineEndings::separator(lineEnding).toString()));
            }
        }
    }
}

TEST_F(TextFileIOTest, SingleByteFilesSaveBackByteForByte)
{
    // Every byte but the two breaks (which a save writes in one convention), read in the
    // encoding and saved unchanged. Windows-1252 leaves five values unassigned: with one of them
    // the file reads as Latin-1 and still comes back whole.
    QByteArray allBytes;
    // The loop counts in `int`, since a `char` can't reach 256 and would never end it. The result
    // has 254 bytes.
    for (int value = 0; value < 256; ++value) {
        if (value != '\n' && value != '\r')
            allBytes.append(char(value));
    }
    QByteArray withoutHoles = allBytes;
    // Each of the five unassigned values occurs once, so removing one byte at its index is enough
    // and leaves 249.
    for (char hole : hex("818d8f909d"))
        withoutHoles.remove(withoutHoles.indexOf(hole), 1);

    const std::pair<const TextEncoding &, QByteArray> cases[] = {
        {TextEncoding::latin1(), allBytes},
        {TextEncoding::windows1252(), withoutHoles},
        {TextEncoding::macRoman(), allBytes},
        {TextEncoding::windows1251(), allBytes},
    };
    for (const auto &[encoding, bytes] : cases) {
        SCOPED_TRACE(encoding.id.toStdString());
        // The added line gives the file LF breaks only, matching the ending passed to `save`; a CR
        // or CRLF here could not be told from a fault in the saving.
        const QByteArray file = bytes + "\nsecond line\n";
        const std::optional<QString> text = TextFileIO::decodeStrictly(file, encoding);
        ASSERT_TRUE(text.has_value());
        const QString path = pathFor(QStringLiteral("bytes.txt"));
        ASSERT_TRUE(TextFileIO::save(*text, path, encoding, LineEnding::lf).has_value());
        EXPECT_EQ(show(read(path)), show(file));
    }
    // Neither array is valid UTF-8, as 80 directly follows 7F with no lead byte. They differ only
    // in the five unassigned values, and these alone move the verdict from Windows-1252 to
    // Latin-1.
    EXPECT_EQ(TextFileIO::decode(withoutHoles).second, TextEncoding::windows1252());
    EXPECT_EQ(TextFileIO::decode(allBytes).second, TextEncoding::latin1());
    EXPECT_FALSE(TextFileIO::decodeStrictly(hex("81"), TextEncoding::windows1252()).has_value());
}

// The open a user asks for in a chosen encoding (the bytes read whole, decoded strictly, breaks
// detected and normalised), then a save in that encoding and line ending: the bytes it writes,
// or none when the open is refused.
std::optional<QByteArray> openAndSaveAgain(const QString &path, const TextEncoding &encoding, const QString &savedTo)
{
    // `nullopt` is kept for one outcome, the strict decoding saying no. A failed read or save
    // returns a marker text instead, so that a case which expects a refusal can't pass because of
    // some other error.
    const std::expected<QByteArray, TextFileError> bytes = TextFileIO::readContents(path);
    if (!bytes)
        return QByteArray("<unreadable>");
    std::optional<QString> text = TextFileIO::decodeStrictly(*bytes, encoding);
    if (!text)
        return std::nullopt;
    // The ending has to be detected before the breaks are normalised: afterwards only LF would be
    // left, and the text has been moved away.
    const LineEnding lineEnding = TextFileIO::detectLineEnding(*text);
    const auto saved = TextFileIO::save(TextFileIO::normalizeLineBreaks(std::move(*text)), savedTo, encoding,
                                        lineEnding);
    if (!saved)
        return QByteArray("<unsaved> ") + saved.error().message.toUtf8();
    QFile file(savedTo);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Some byte sequences of the Japanese sets read as a character that the set writes back as other
// bytes (the duplicate rows of NEC and IBM extensions): opening and saving such a file would
// change it, so it is refused as any file with bytes invalid in the set, and the user picks
// another encoding. Valid text comes back byte for byte.
TEST_F(TextFileIOTest, OpenInAnEncodingIsRefusedUnlessTheSaveGivesTheSameBytes)
{
    struct Case {
        const char *what;
        const TextEncoding &encoding;
        QByteArray bytes;
        bool opens;
    };
    const QByteArray japanese = hex("93fa967b8cea8365834c8358836782a982c882cc0d0a"); // 日本語テキストかなの
    // The refused sequences stand at the end of the data in some cases and before plain letters in
    // others, since a decoder may treat a cut-off character differently from a bad one in the
    // middle. After C6 FC in the EUC-JP cases come three high bytes, which can't all pair up. The
    // three single-byte cases end in CRLF, CR and LF, so the detected ending must come back right
    // as well.
    const Case cases[] = {
        {"Shift_JIS text", TextEncoding::shiftJIS(), japanese + hex("b1b2b3" "8740" "815f" "5c7e" "0d0a") + "abc", true},
        {"Shift_JIS IBM extension written as NEC's", TextEncoding::shiftJIS(), japanese + hex("eded") + "abc", false},
        {"Shift_JIS NEC-selected row", TextEncoding::shiftJIS(), japanese + hex("eeec"), false},
        {"Shift_JIS duplicate of a JIS symbol", TextEncoding::shiftJIS(), hex("61" "8790" "62"), false},
        {"EUC-JP text", TextEncoding::eucJP(), hex("c6fccbdcb8ec" "8eb18eb2" "8fb0a1" "ada1" "0a") + "abc\n", true},
        {"EUC-JP lead byte without its pair", TextEncoding::eucJP(), hex("c6fc" "fca5ad") + "abc", false},
        {"EUC-JP cut-off character at the end", TextEncoding::eucJP(), hex("c6fc" "fca5ad"), false},
        {"EUC-JP NEC row duplicate of a JIS symbol", TextEncoding::eucJP(), hex("61" "adf0" "62"), false},
        {"EUC-JP JIS X 0212 duplicate", TextEncoding::eucJP(), hex("61" "8fb0a9" "62"), false},
        {"EUC-JP half-width symbol without a form back", TextEncoding::eucJP(), hex("61" "8ee0" "62"), false},
        {"Windows-1252 text", TextEncoding::windows1252(), hex("636166e9" "2080" "20" "93" "71" "94" "0d0a"), true},
        {"Mac OS Roman text", TextEncoding::macRoman(), hex("6361668e20b920f00d"), true},
        {"Windows-1251 text", TextEncoding::windows1251(), hex("cff0e8e2e5f2b80a"), true},
    };
    const QString savedTo = pathFor(QStringLiteral("saved.txt"));
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const QString path = write(QStringLiteral("legacy.txt"), testCase.bytes);
        const std::optional<QByteArray> saved = openAndSaveAgain(path, testCase.encoding, savedTo);
        if (testCase.opens) {
            ASSERT_TRUE(saved.has_value());
            EXPECT_EQ(show(*saved), show(testCase.bytes));
        } else {
            // On failure this prints the bytes that were written, which shows what the unexpected
            // save made of the sequence.
            EXPECT_FALSE(saved.has_value()) << show(saved.value_or(QByteArray()));
        }
    }
}

// The check runs over the whole file a piece at a time: a character parted by the end of a piece
// still compares, and a lossy sequence far in is found.
TEST_F(TextFileIOTest, LongLegacyFilesAreCheckedToTheirEnd)
{
    const std::pair<const TextEncoding &, QByteArray> cases[] = {
        {TextEncoding::shiftJIS(), hex("93fa967b0d0a")},
        {TextEncoding::eucJP(), hex("c6fccbdc8fb0a10a")},
    };
    const QString savedTo = pathFor(QStringLiteral("saved.txt"));
    for (const auto &[encoding, piece] : cases) {
        // In the Shift_JIS sample the two-byte characters start at even offsets; one leading byte
        // moves them to odd ones. A piece that ends at a given offset therefore meets a
        // character's start in one run and its middle in the other.
        for (const QByteArray &lead : {QByteArray(), QByteArray("x")}) {
            SCOPED_TRACE(encoding.id.toStdString() + (lead.isEmpty() ? "" : " shifted"));
            // The Shift_JIS piece has 6 bytes and is repeated 66,666 times; the EUC-JP one has 8,
            // including a three-byte character, and is repeated 50,000 times.
            const QByteArray bytes = lead + piece.repeated(int(400'000 / piece.size()));
            const QString path = write(QStringLiteral("long.txt"), bytes);
            const std::optional<QByteArray> saved = openAndSaveAgain(path, encoding, savedTo);
            ASSERT_TRUE(saved.has_value());
            EXPECT_TRUE(*saved == bytes);

            // Both sequences are among those refused in short files by the test before. Here a
            // valid piece follows, so the fault lies near the end of the file but not at it.
            const QByteArray lossy = encoding == TextEncoding::shiftJIS() ? hex("eded") : hex("adf0");
            write(QStringLiteral("long.txt"), bytes + lossy + piece);
            EXPECT_FALSE(openAndSaveAgain(path, encoding, savedTo).has_value());
        }
    }
}

TEST_F(TextFileIOTest, UnwritableCharacterFailsTheSaveAndKeepsTheFile)
{
    struct Case {
        QString text;
        const TextEncoding &encoding;
        LineEnding lineEnding;
        const char *reason;
    };
    const Case cases[] = {
        {u"ok\nna\u00efve"_qs, TextEncoding::ascii(), LineEnding::lf,
            "the character “ï” (U+00EF) on line 2 can’t be written in US-ASCII"},
        {u"a\nb\r\n\u20ac"_qs, TextEncoding::latin1(), LineEnding::crlf,
            "the character “€” (U+20AC) on line 3 can’t be written in ISO 8859-1 (Latin-1)"},
        {u"\u0416"_qs, TextEncoding::windows1252(), LineEnding::lf,
            "the character “Ж” (U+0416) on line 1 can’t be written in Windows-1252"},
        {u"a\n\n\u0081"_qs, TextEncoding::windows1252(), LineEnding::cr,
            "the character U+0081 on line 3 can’t be written in Windows-1252"},
        {u"x\n\U0001F600"_qs, TextEncoding::shiftJIS(), LineEnding::lf,
            "the character “😀” (U+1F600) on line 2 can’t be written in Japanese (Shift-JIS)"},
        {u"\u00e9"_qs, TextEncoding::windows1251(), LineEnding::lf,
            "the character “é” (U+00E9) on line 1 can’t be written in Cyrillic (Windows-1251)"},
        {u"a\n"_qs + QChar(0xD800), TextEncoding::utf8(), LineEnding::crlf,
            "the character U+D800 on line 2 can’t be written in UTF-8"},
        {QChar(0xDC00) + u"a"_qs, TextEncoding::utf16BE(), LineEnding::lf,
            "the character U+DC00 on line 1 can’t be written in UTF-16 BE BOM"},
        // Far into a long text, where each break before it is written longer than it is.
        {u"line\n"_qs.repeated(99999) + u"ab\u20ac"_qs, TextEncoding::latin1(), LineEnding::crlf,
            "the character “€” (U+20AC) on line 100000 can’t be written in ISO 8859-1 (Latin-1)"},
        {u"line\n"_qs.repeated(99999) + u"a\U0001F600"_qs, TextEncoding::eucJP(), LineEnding::crlf,
            "the character “😀” (U+1F600) on line 100000 can’t be written in Japanese (EUC-JP)"},
        {u"\u00e9\n"_qs.repeated(99999) + u"\u00e9\u0081"_qs, TextEncoding::windows1252(), LineEnding::crlf,
            "the character U+0081 on line 100000 can’t be written in Windows-1252"},
        {u"line\n"_qs.repeated(99999) + u"ab"_qs + QChar(0xDBFF), TextEncoding::utf8(), LineEnding::cr,
            "the character U+DBFF on line 100000 can’t be written in UTF-8"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.encoding.id.toStdString());
        // The old file is written again for every case, so each one starts from known content and
        // a save that went through by mistake can't spoil the next.
        const QString path = fileWithAsciiText();
        const auto saved = TextFileIO::save(testCase.text, path, testCase.encoding, testCase.lineEnding);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().code, Code::inapplicableEncoding);
        // The message uses the file's name without its folder. The table holds only the reason,
        // and the rest of the sentence is put around it here.
        EXPECT_EQ(saved.error().message.toStdString(),
                  std::string("The file “old.txt” couldn’t be saved because ") + testCase.reason + ".");
        EXPECT_EQ(read(path), QByteArrayLiteral("old content\n"));
    }
}

// Characters Unicode calls "default ignorable" (invisible formatting, joiners, direction marks,
// variation selectors, tags, fillers) are characters of the text like any other: a save either
// writes them so that they read back, or refuses them by name.
TEST_F(TextFileIOTest, IgnorableCharactersAreWrittenOrRefusedNeverDropped)
{
    const char32_t ignorables[] = {
        0x00AD, 0x034F, 0x061C, 0x115F, 0x17B4, 0x180B, 0x180E, 0x200B, 0x200C, 0x200D, 0x200E,
        0x200F, 0x202A, 0x202E, 0x2060, 0x2064, 0x2066, 0x206F, 0x3164, 0xFE00, 0xFE0F, 0xFEFF,
        0xFFA0, 0xFFF0, 0x1BCA0, 0x1D173, 0xE0001, 0xE0041, 0xE007F, 0xE0100, 0xE01EF, 0xE0FFF,
    };
    const QString path = fileWithAsciiText();
    for (const TextEncoding &encoding : TextEncoding::all()) {
        // UTF-8 and UTF-16 can hold each of these characters, so a refusal is acceptable only in
        // the other sets.
        const bool unicode = encoding.characterSet == TextEncoding::CharacterSet::utf8
            || encoding.characterSet == TextEncoding::CharacterSet::utf16LittleEndian
            || encoding.characterSet == TextEncoding::CharacterSet::utf16BigEndian;
        for (char32_t ignorable : ignorables) {
            // At least four hex digits with leading zeros: 0xAD becomes U+00AD, and 0x1BCA0 keeps
            // its five digits.
            const QString name = QStringLiteral("U+%1").arg(uint(ignorable), 4, 16, QLatin1Char('0')).toUpper();
            SCOPED_TRACE(encoding.id.toStdString() + " " + name.toStdString());
            // The character stands on the second line between others, so U+FEFF can't be taken for
            // a byte-order mark and a dropped character would leave a plain `b` behind.
            const QString text = u"a\n"_qs + QString::fromUcs4(&ignorable, 1) + u"b"_qs;
            // An earlier pass may have saved successfully and replaced the content, so the bytes
            // to be preserved are read anew each time.
            const QByteArray before = read(path);
            const auto saved = TextFileIO::save(text, path, encoding, LineEnding::crlf);
            if (saved) {
                QByteArray bytes = read(path);
                bytes.remove(0, encoding.bom().value_or(QByteArray()).size());
                const std::optional<QString> back = TextFileIO::decodeStrictly(bytes, encoding);
                ASSERT_TRUE(back.has_value());
                EXPECT_EQ(back->toStdU16String(), QString(text).replace(u'\n', u"\r\n"_qs).toStdU16String());
            } else {
                EXPECT_FALSE(unicode);
                EXPECT_EQ(saved.error().code, Code::inapplicableEncoding);
                const QString message = saved.error().message;
                // The number is followed by a closing bracket when the message also shows the
                // character, and directly by the line when it doesn't. Either form is accepted
                // here.
                EXPECT_TRUE(message.contains(name + u" on line 2 can’t be written in "_qs + encoding.name)
                    || message.contains(name + u") on line 2 can’t be written in "_qs + encoding.name))
                    << message.toStdString();
                EXPECT_EQ(read(path), before);
            }
        }
    }
}

TEST_F(TextFileIOTest, SaveThroughSymbolicLinkKeepsLinkAndPermissions)
{
    const QString target = fileWithAsciiText();
    // These three flags are mode 0640, which differs from what a newly created file commonly gets,
    // so a replacement that forgot to carry the mode over would show.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString link = pathFor(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(TextFileIO::save(u"new\n"_qs, link, TextEncoding::utf8(), LineEnding::lf).has_value());
    // A save that renamed a new file over the given path would turn the link into a regular file
    // and leave the target with its old text.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(read(target), QByteArrayLiteral("new\n"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    // The mask 07777 takes in the set-id and sticky bits along with the nine permission bits, so
    // none may have been added.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // The two entries are the link and its target.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2) << "no temporary left";
}

TEST_F(TextFileIOTest, FailedWriteLeavesTheOldFileWhole)
{
    const QString path = fileWithAsciiText();

    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write fails with an error that the save can report. It has to be ignored before
    // the limit is lowered.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so an ordinary user may raise the soft
    // limit again afterwards. The text needs 100,000 bytes and so passes 4096 part-way.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto tooLarge = TextFileIO::save(QString(100000, u'x'), path, TextEncoding::utf8(), LineEnding::lf);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and then the handler are restored before the first assertion: a failed `ASSERT`
    // returns at once, and later tests in the process would otherwise run under the limit.
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(tooLarge.has_value());
    EXPECT_EQ(tooLarge.error().code, Code::writeFailed);
    EXPECT_TRUE(tooLarge.error().message.startsWith(u"The file “old.txt” couldn’t be saved: "_qs))
        << tooLarge.error().message.toStdString();
    EXPECT_EQ(read(path), QByteArrayLiteral("old content\n"));
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1) << "no temporary left";
}

// Small enough to sit in any write buffer whole, so that only the final flush or sync can fail.
TEST_F(TextFileIOTest, ASaveTheSystemRefusesNamesTheCauseAndKeepsTheOldFile)
{
    // A `sizeLimit` of 0 means none. The `ASSERT_TRUE` inside a fault returns from that function
    // only; the test goes on and is still marked as failed.
    const struct {
        const char *what;
        bool needsSmallDisk;
        std::function<void(SmallFileSystem &)> fault;
        qint64 sizeLimit;
        const char *cause;
    } cases[] = {
        {"file-size limit", false, [](SmallFileSystem &) {}, 4, "The file would be larger than the system allows."},
        {"full disk", true, [](SmallFileSystem &disk) { ASSERT_TRUE(disk.fill()); }, 0,
         "There isn’t enough space on the disk."},
        {"read-only file system", true, [](SmallFileSystem &disk) { ASSERT_TRUE(disk.makeReadOnly()); }, 0,
         "The file system is read-only."},
    };
    int index = 0;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const QString folder = pathFor(QStringLiteral("disk-%1").arg(++index));
        // Made for every case, but a failure to mount matters only where the fault needs a disk of
        // its own. That case is passed over with `continue`, because `GTEST_SKIP` would leave the
        // test and drop the cases after it.
        SmallFileSystem disk(folder, 64 * 1024);
        if (testCase.needsSmallDisk && !disk.isMounted()) {
            std::printf("skipped “%s”: %s\n", testCase.what, qPrintable(disk.reason()));
            continue;
        }
        QDir().mkpath(folder);
        // The old file has to be there before the fault: a full or read-only disk would not take
        // it, and its 12 bytes are already over the limit of 4.
        const QString path = write(QStringLiteral("disk-%1/old.txt").arg(index), QByteArrayLiteral("old content\n"));
        testCase.fault(disk);
        // Being local to the loop body, the limit ends with its case. It is declared after `disk`,
        // so it is destroyed first and no longer applies when the disk is cleaned up.
        std::optional<FileSizeLimit> limit;
        if (testCase.sizeLimit > 0)
            limit.emplace(testCase.sizeLimit);

        const auto saved = TextFileIO::save(u"new content, more than before\n"_qs, path, TextEncoding::utf8(),
                                            LineEnding::lf);

        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().code, Code::writeFailed);
        EXPECT_EQ(saved.error().message.toStdString(),
                  std::string("The file “old.txt” couldn’t be saved: ") + testCase.cause);
        EXPECT_EQ(read(path), QByteArrayLiteral("old content\n"));
        // `filter` keeps the names that contain "old.txt", so a hidden leftover named after the
        // file counts too, while other entries the file system may have of its own don't.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(u"old.txt"_qs).size(), 1)
            << "no temporary left";
    }

    // Common file systems allow 255 bytes in a name, so 300 are refused. The message still gives
    // the name in full.
    const QString longName = QString(300, u'n');
    const auto tooLong = TextFileIO::save(u"text"_qs, pathFor(longName), TextEncoding::utf8(), LineEnding::lf);
    ASSERT_FALSE(tooLong.has_value());
    EXPECT_EQ(tooLong.error().message, u"The file “"_qs + longName + u"” couldn’t be saved: The file name is too long."_qs);
}

TEST_F(TextFileIOTest, ALoopOfSymbolicLinksIsNotReplacedByAFile)
{
    const QString folder = pathFor(QStringLiteral("links"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString loop = folder + QStringLiteral("/loop.txt");
    // The first link points to a name that doesn't exist yet, which a symbolic link may do; the
    // second closes the circle.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/round.txt"), loop));
    ASSERT_TRUE(QFile::link(loop, folder + QStringLiteral("/round.txt")));

    const auto saved = TextFileIO::save(u"text"_qs, loop, TextEncoding::utf8(), LineEnding::lf);

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message.toStdString(),
              "The file “loop.txt” couldn’t be saved: Its symbolic links lead round in a loop.");
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
    // `QDir::System` is needed to list links that lead to no file. The two names must be the only
    // ones, so no temporary file was left beside them.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({u"loop.txt"_qs, u"round.txt"_qs}));
}

// Only regular files are read or replaced: nothing hangs on a pipe or fills memory from a device.
TEST_F(TextFileIOTest, NonRegularFilesAreNeitherReadNorReplaced)
{
    // No process ever opens the other end of this pipe, so an ordinary blocking open would wait
    // for good.
    const QString fifo = pathFor(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = pathFor(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));

    struct Case {
        QString path;
        Code loadCode;
        Code saveCode;
    };
    // A path in a folder that doesn't exist gets two different codes: for loading the file is
    // missing, for saving it is the folder.
    const Case cases[] = {
        {fifo, Code::notRegularFile, Code::notRegularFile},
        {u"/dev/zero"_qs, Code::notRegularFile, Code::notRegularFile},
        {folder, Code::notRegularFile, Code::notRegularFile},
        {pathFor(QStringLiteral("gone/new.txt")), Code::noSuchFile, Code::noSuchFolder},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.path.toStdString());
        QElapsedTimer clock;
        clock.start();
        const auto loaded = TextFileIO::load(testCase.path);
        // Shows that the kind of file was found out without waiting on it. An assertion can't end
        // a call that really hangs, but it does catch a slow one.
        EXPECT_LT(clock.elapsed(), 1000);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().code, testCase.loadCode);
        const auto saved = TextFileIO::save(u"text"_qs, testCase.path, TextEncoding::utf8(), LineEnding::lf);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().code, testCase.saveCode);
    }
    // The pipe must still be a pipe, and the refused save must not have created the missing folder
    // on its own.
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    EXPECT_FALSE(QFileInfo::exists(pathFor(QStringLiteral("gone"))));

    const std::pair<QString, const char *> messages[] = {
        {TextFileIO::load(folder).error().message, "The file “folder” couldn’t be opened because it is a folder."},
        {TextFileIO::load(fifo).error().message,
            "The file “pipe” couldn’t be opened because it is a pipe, not a regular file."},
        {TextFileIO::load(u"/dev/zero"_qs).error().message,
            "The file “zero” couldn’t be opened because it is a device, not a regular file."},
        {TextFileIO::load(pathFor(QStringLiteral("missing.txt"))).error().message,
            "The file “missing.txt” couldn’t be opened because there is no such file."},
        {TextFileIO::save(u""_qs, pathFor(QStringLiteral("gone/new.txt")), TextEncoding::utf8(), LineEnding::lf)
                .error()
                .message,
            "The file “new.txt” couldn’t be saved because the folder “gone” doesn’t exist."},
    };
    for (const auto &[message, expected] : messages)
        EXPECT_EQ(message.toStdString(), expected);
}

TEST_F(TextFileIOTest, SaveWithoutPermissionKeepsTheFile)
{
    // The superuser passes both permission checks, so the saves would succeed and the test would
    // fail for no fault of the code.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const QString path = fileWithAsciiText();
    // A folder that takes no new files, then a file that may not be changed.
    for (const QString &locked : {root(), path}) {
        SCOPED_TRACE(locked.toStdString());
        const QFile::Permissions permissions = QFile::permissions(locked);
        // The owner keeps the right to execute because a folder without it can't be entered, and
        // the save would then fail for another reason. For the file, the missing write permission
        // must count even though its folder would let it be replaced.
        ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        const auto saved = TextFileIO::save(u"new"_qs, path, TextEncoding::utf8(), LineEnding::lf);
        // Restored before the assertions, which may leave the test: a locked folder could not be
        // emptied afterwards, and the next pass needs it open again.
        QFile::setPermissions(locked, permissions);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().code, Code::noPermission) << saved.error().message.toStdString();
        EXPECT_EQ(read(path), QByteArrayLiteral("old content\n"));
    }
}

// --- Value types --------------------------------------------------------------------------------

TEST_F(TextFileIOTest, EncodingTableLookupAndMarks)
{
    QStringList ids;
    for (const TextEncoding &encoding : TextEncoding::all())
        ids << encoding.id;
    // Pins both the identifiers and their order, so a renamed, added or moved encoding shows up
    // here.
    EXPECT_EQ(ids.join(u' ').toStdString(),
        "utf8 utf8bom utf16le utf16be latin1 cp1252 macroman cp1251 shiftjis eucjp ascii");

    EXPECT_EQ(TextEncoding::encoding(u"cp1252"), TextEncoding::windows1252());
    // Lookup takes the exact identifier: neither another case, nor a common spelling with a
    // hyphen, nor a null string finds an encoding.
    for (const QString &unknown : {u"UTF8"_qs, u"utf-8"_qs, QString()})
        EXPECT_FALSE(TextEncoding::encoding(unknown).has_value()) << unknown.toStdString();
    EXPECT_EQ(TextEncoding(), TextEncoding::utf8());
    EXPECT_NE(TextEncoding::utf8(), TextEncoding::utf8BOM());
    // Both share a character set and differ in the mark, so the hash must take in more than the
    // set.
    EXPECT_NE(qHash(TextEncoding::utf8()), qHash(TextEncoding::utf8BOM()));

    EXPECT_EQ(show(TextEncoding::utf8BOM().bom().value()), "ef bb bf");
    EXPECT_EQ(show(TextEncoding::utf16LE().bom().value()), "ff fe");
    EXPECT_EQ(show(TextEncoding::utf16BE().bom().value()), "fe ff");
    EXPECT_FALSE(TextEncoding::utf8().bom().has_value());

    EXPECT_EQ(LineEndings::fromRawValue(u"crlf"), LineEnding::crlf);
    EXPECT_FALSE(LineEndings::fromRawValue(u"CRLF").has_value());
    // Each ending must survive the way to its raw value and back, while "CRLF" in capitals is
    // refused above.
    for (LineEnding each : LineEndings::allCases)
        EXPECT_EQ(LineEndings::fromRawValue(LineEndings::rawValue(each)), each);
}

} // namespace
