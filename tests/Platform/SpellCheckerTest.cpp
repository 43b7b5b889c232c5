/*
 * Checks how a dictionary is chosen and what the checker then marks as misspelled. Tests that need
 * exact control write small .aff and .dic pairs into a temporary folder; those on English prose
 * use the system's en_US files and are skipped where these are missing. The checker prefers
 * silence: without a dictionary, or for text that isn't ordinary words of its script, it reports
 * nothing. Ranges are a start and a length in UTF-16 units, with an optional offset added to each
 * start.
 */
#include "Platform/SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The system's own en_US dictionary, when installed (the CI installs it).
const QString systemFolder = QStringLiteral("/usr/share/hunspell");

// Asks the checker itself, so the skip depends on the same condition as the tests that follow it.
bool hasSystemDictionary()
{
    return SpellChecker(QStringLiteral("en_US"), systemFolder).isAvailable();
}

// Returns nothing because a fatal assertion can only stand in a void function. It ends just this
// function, not the calling test.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A dictionary folder of the test's own.
class SpellCheckerTest : public ::testing::Test {
protected:
    QString folder() const { return m_folder.path(); }
    // The defaults are a valid dictionary without words, which is enough where only the choice of
    // files matters. The first line of a .dic file is its word count.
    void install(const QString &name, const QByteArray &affixes = "SET UTF-8\n", const QByteArray &words = "0\n")
    {
        write(QDir(folder()).filePath(name + QStringLiteral(".aff")), affixes);
        write(QDir(folder()).filePath(name + QStringLiteral(".dic")), words);
    }

private:
    QTemporaryDir m_folder;
};

TEST_F(SpellCheckerTest, TheDictionaryFollowsTheLocaleAndFallsBackToAmericanEnglish)
{
    // Before anything is installed even the American English fallback is missing, so the answer is
    // an empty name.
    EXPECT_EQ(SpellChecker::dictionaryFor(QStringLiteral("de_CH"), folder()), QString());
    install(QStringLiteral("en_US"));
    install(QStringLiteral("de_AT"));
    install(QStringLiteral("de_DE"));
    install(QStringLiteral("fr"));
    // Only the .aff of this one: not installed.
    write(QDir(folder()).filePath(QStringLiteral("it_IT.aff")), "SET UTF-8\n");
    // The exact locale wins, with an encoding or modifier such as ".UTF-8" or "@euro" cut off
    // first. Without a de_CH the choice is de_DE, although de_AT is there too; fr_CA falls to the
    // plain language. What has no match ends at en_US, as does Italian, which lacks its .dic.
    const struct {
        const char *locale;
        const char *dictionary;
    } rows[] = {
        {"de_AT", "de_AT"},         {"de_CH.UTF-8", "de_DE"}, {"de_DE@euro", "de_DE"}, {"fr_CA", "fr"},
        {"it_IT", "en_US"},         {"C", "en_US"},           {"", "en_US"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(SpellChecker::dictionaryFor(QString::fromLatin1(row.locale), folder()), QString::fromLatin1(row.dictionary))
            << row.locale;
}

TEST_F(SpellCheckerTest, TheFolderComesFromTheEnvironmentWhenSet)
{
    // The environment belongs to the whole process, so the earlier value is put back for the tests
    // that run later.
    const QByteArray before = qgetenv("HALVENOR_HUNSPELL_DIR");
    qputenv("HALVENOR_HUNSPELL_DIR", folder().toLocal8Bit());
    EXPECT_EQ(SpellChecker::defaultDirectory(), folder());
    qunsetenv("HALVENOR_HUNSPELL_DIR");
    EXPECT_EQ(SpellChecker::defaultDirectory(), systemFolder);
    if (!before.isEmpty())
        qputenv("HALVENOR_HUNSPELL_DIR", before);
}

TEST_F(SpellCheckerTest, WithoutItsFilesACheckerJudgesNothing)
{
    const SpellChecker checker(QStringLiteral("xx_XX"), folder());
    EXPECT_FALSE(checker.isAvailable());
    EXPECT_EQ(checker.dictionary(), QString());
    // With nothing to judge by, even a plain misspelling counts as correct.
    EXPECT_TRUE(checker.isCorrect(u"teh"));
    EXPECT_TRUE(checker.misspelledRanges(u"teh qwzx").isEmpty());
    EXPECT_TRUE(checker.suggestions(u"teh").isEmpty());
}

// Words go to Hunspell in the dictionary's own encoding, and suggestions come back from it.
TEST_F(SpellCheckerTest, ADictionaryInLatin1IsSpokenToInLatin1)
{
    // The word list is written with "é" as the single byte E9, so a lookup in UTF-8 wouldn't find
    // it.
    install(QStringLiteral("xx_XX"), "SET ISO8859-1\nTRY aeiouéïcfnv\n",
            QStringLiteral("2\ncaf\u00E9\nna\u00EFve\n").toLatin1());
    const SpellChecker checker(QStringLiteral("xx_XX"), folder());
    ASSERT_TRUE(checker.isAvailable());
    EXPECT_TRUE(checker.isCorrect(u"caf\u00E9"));
    EXPECT_TRUE(checker.isCorrect(u"na\u00EFve"));
    EXPECT_FALSE(checker.isCorrect(u"cafe"));
    EXPECT_TRUE(checker.suggestions(u"cafe").contains(QStringLiteral("caf\u00E9")));
    // Outside Latin-1, and outside the dictionary's script: not judged.
    EXPECT_TRUE(checker.misspelledRanges(u"\u0436\u0443\u043A \u4E2D\u6587").isEmpty());
    // In the text, "cafe" starts at 11, after two words of 5 and 4 letters and two spaces; the
    // offset of 5 makes that 16. The accented words ahead count one unit per letter, not one per
    // byte.
    const QList<TextRange> expected{TextRange{16, 4}};
    EXPECT_EQ(checker.misspelledRanges(u"na\u00EFve caf\u00E9 cafe", 5), expected);
}

TEST_F(SpellCheckerTest, MisspelledWordsOfEnglishProse)
{
    if (!hasSystemDictionary())
        GTEST_SKIP() << "no en_US dictionary in " << systemFolder.toStdString();
    const SpellChecker checker(QStringLiteral("en_US"), systemFolder);
    EXPECT_EQ(checker.dictionary(), QStringLiteral("en_US"));
    const QString text = QStringLiteral("I saw teh cat, and the dog didn\u2019t recieve it.");
    // "teh" is at 6 and "recieve" at 34. "didn’t" between them has a typographic apostrophe and
    // has to pass as one correct word.
    const QList<TextRange> expected{TextRange{6, 3}, TextRange{34, 7}};
    EXPECT_EQ(checker.misspelledRanges(text), expected);
    // The same two ranges, each start moved by the offset of 100 and the lengths unchanged.
    const QList<TextRange> moved{TextRange{106, 3}, TextRange{134, 7}};
    EXPECT_EQ(checker.misspelledRanges(text, 100), moved);
    EXPECT_TRUE(checker.misspelledRanges(u"The quick brown fox jumps over the lazy dog.").isEmpty());

    const QStringList guesses = checker.suggestions(u"teh");
    EXPECT_TRUE(guesses.contains(QStringLiteral("the"))) << guesses.join(u',').toStdString();
    // The second argument caps the number of suggestions.
    EXPECT_LE(checker.suggestions(u"teh", 2).size(), 2);
}

TEST_F(SpellCheckerTest, WordsAReaderWouldNotCallWordsAreLeftAlone)
{
    if (!hasSystemDictionary())
        GTEST_SKIP() << "no en_US dictionary in " << systemFolder.toStdString();
    const SpellChecker checker(QStringLiteral("en_US"), systemFolder);
    // Left alone, row by row: words all in capitals, with digits, joined by underscores, with a
    // capital inside, or of a single letter; then web and mail addresses, and other scripts.
    for (const char *text : {
             "NASA QWZX", "abc123 x2y", "snake_case_teh", "iPhone qwzXyz", "x q z",
             "see https://exmaple.org/teh/qwzx and www.qwzx.teh", "write to teh.qwzx@exmaple.org today",
             "\u4E2D\u6587 \u0436\u0443\u043A",
         })
        EXPECT_TRUE(checker.misspelledRanges(QString::fromUtf8(text)).isEmpty()) << text;
    // Around an address, the prose is still checked.
    const QList<TextRange> expected{TextRange{0, 3}};
    // Only the "teh" in front is marked; the misspelled parts of the address inside the angle
    // brackets are not.
    EXPECT_EQ(checker.misspelledRanges(u"teh <https://exmaple.org/qwzx>"), expected);
    // A capital at the start is a sentence's, not an acronym's.
    const QList<TextRange> capital{TextRange{0, 3}};
    EXPECT_EQ(checker.misspelledRanges(u"Teh end."), capital);
}

} // namespace
