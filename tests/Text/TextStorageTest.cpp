#include "Text/TextStorage.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

using Info = TextEditInfo;
constexpr TextEditMask characters = TextEditKind::characters;
constexpr TextEditMask attributesOnly = TextEditKind::attributes;
const TextEditMask both = TextEditKind::characters | TextEditKind::attributes;

TextAttributes colour(int n)
{
    return TextAttributes{{TextAttributeKey::foregroundColor, QStringLiteral("#%1").arg(n, 6, 10, QLatin1Char('0'))}};
}

std::vector<Info> collect(TextStorage &storage, const std::function<void()> &edits)
{
    std::vector<Info> reports;
    auto connection = QObject::connect(&storage, &TextStorage::didProcessEditing,
                                       [&](const Info &info) { reports.push_back(info); });
    edits();
    QObject::disconnect(connection);
    return reports;
}

std::vector<Info> withoutReplacements(std::vector<Info> reports)
{
    for (Info &info : reports)
        info.replacements = TextReplacements();
    return reports;
}

// --- Lines -------------------------------------------------------------------------------------

TEST(TextStorageTest, LineQueries)
{
    TextStorage storage(QStringLiteral("ab\ncd\n"));
    EXPECT_EQ(storage.lineCount(), 3);
    EXPECT_EQ(storage.lineStart(0), 0);
    EXPECT_EQ(storage.lineStart(1), 3);
    EXPECT_EQ(storage.lineStart(2), 6);
    EXPECT_EQ(storage.lineStart(3), -1);
    EXPECT_EQ(storage.lineStart(-1), -1);
    EXPECT_EQ(storage.lineAt(0), 0);
    EXPECT_EQ(storage.lineAt(2), 0);
    EXPECT_EQ(storage.lineAt(3), 1);
    EXPECT_EQ(storage.lineAt(6), 2);
    EXPECT_EQ(storage.lineAt(7), -1);
    EXPECT_EQ(storage.lineAt(-1), -1);
    EXPECT_EQ(storage.lineContentRange(0), (TextRange{0, 2}));
    EXPECT_EQ(storage.lineContentRange(1), (TextRange{3, 2}));
    EXPECT_EQ(storage.lineContentRange(2), (TextRange{6, 0}));
    EXPECT_EQ(storage.lineContentRange(3), (TextRange{0, 0}));

    TextStorage empty;
    EXPECT_EQ(empty.lineCount(), 1);
    EXPECT_EQ(empty.lineStart(0), 0);
    EXPECT_EQ(empty.lineAt(0), 0);
    EXPECT_EQ(empty.lineContentRange(0), (TextRange{0, 0}));
}

// --- Batch reports -----------------------------------------------------------------------------

TEST(TextStorageTest, BatchReportsUnionOfChangesInFinalText)
{
    struct Case {
        const char *what;
        std::function<void(TextStorage &)> edits;
        Info expected;
    };
    const auto replace = [](TextStorage &s, TextRange r, const char *text) {
        ASSERT_TRUE(s.replaceCharacters(r, QString::fromUtf8(text)).has_value());
    };
    const Case cases[] = {
        {"one insertion", [&](TextStorage &s) { replace(s, {2, 0}, "XY"); }, {characters, {2, 2}, 2}},
        {"one deletion", [&](TextStorage &s) { replace(s, {2, 3}, ""); }, {characters, {2, 0}, -3}},
        {"attributes only", [](TextStorage &s) { ASSERT_TRUE(s.setAttributes({3, 4}, colour(1))); },
         {attributesOnly, {3, 4}, 0}},
        {"delete then insert after it",
         [&](TextStorage &s) {
             s.beginEditing();
             replace(s, {2, 3}, "");
             replace(s, {5, 0}, "XYZW");
             s.endEditing();
         },
         {characters, {2, 7}, 1}},
        {"attributes then insertion before them",
         [&](TextStorage &s) {
             s.beginEditing();
             ASSERT_TRUE(s.setAttributes({1, 2}, colour(1)));
             replace(s, {0, 0}, "ab");
             s.endEditing();
         },
         {both, {0, 5}, 2}},
        {"nested batches",
         [&](TextStorage &s) {
             s.beginEditing();
             s.beginEditing();
             replace(s, {10, 0}, "x");
             s.endEditing();
             EXPECT_EQ(s.editingLevel(), 1);
             replace(s, {0, 1}, "");
             s.endEditing();
         },
         {characters, {0, 10}, 0}},
        {"insertion taken back",
         [&](TextStorage &s) {
             s.beginEditing();
             replace(s, {4, 0}, "abc");
             replace(s, {4, 3}, "");
             s.endEditing();
         },
         {characters, {4, 0}, 0}},
        {"replacement inside an earlier insertion",
         [&](TextStorage &s) {
             s.beginEditing();
             replace(s, {3, 0}, "abcdef");
             replace(s, {5, 2}, "Z");
             s.endEditing();
         },
         {characters, {3, 5}, 5}},
        {"edits at both ends",
         [&](TextStorage &s) {
             s.beginEditing();
             replace(s, {9, 1}, "END");
             replace(s, {0, 1}, "");
             s.endEditing();
         },
         {characters, {0, 11}, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TextStorage storage(QStringLiteral("0123456789"));
        const auto reports = collect(storage, [&] { c.edits(storage); });
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].mask, c.expected.mask);
        EXPECT_EQ(reports[0].editedRange, c.expected.editedRange);
        EXPECT_EQ(reports[0].changeInLength, c.expected.changeInLength);
    }
}

TEST(TextStorageTest, BatchThatChangesNothingReportsNothing)
{
    TextStorage storage(QStringLiteral("abc"));
    const auto reports = collect(storage, [&] {
        storage.beginEditing();
        ASSERT_TRUE(storage.replaceCharacters({1, 0}, QString()).has_value());
        ASSERT_TRUE(storage.setAttributes({2, 0}, colour(1)).has_value());
        storage.endEditing();
    });
    EXPECT_TRUE(reports.empty());
}

TEST(TextStorageTest, SetStringReplacesEverythingInOneBatch)
{
    TextStorage storage(QStringLiteral("abc"));
    ASSERT_TRUE(storage.setAttributes({0, 3}, colour(2)));
    const auto reports = collect(storage, [&] { storage.setString(QStringLiteral("hello\nworld")); });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (Info{characters, {0, 11}, 8}));
    EXPECT_EQ(storage.string(), QStringLiteral("hello\nworld"));
    EXPECT_TRUE(storage.attributes(0).isEmpty());
    EXPECT_EQ(storage.lineCount(), 2);
}

// --- Observers ---------------------------------------------------------------------------------

TEST(TextStorageTest, AStringWithRoomToGrowIsTakenWithoutACopy)
{
    QString text = QStringLiteral("line one\nline two");
    text.reserve(text.size() + TextStorage::roomToGrow(text.size()));
    const QChar *memory = text.constData();
    TextStorage storage;
    storage.setString(std::move(text));
    EXPECT_EQ(storage.contiguousText().data(), memory);
    EXPECT_EQ(storage.lineCount(), 2);
    ASSERT_TRUE(storage.replaceCharacters({4, 0}, QStringLiteral("!\n")));
    EXPECT_EQ(storage.string(), QStringLiteral("line!\n one\nline two"));
    EXPECT_EQ(storage.lineStart(2), 11);

    // A long text too, whose capacity is exactly the room asked for.
    QString longText;
    const qsizetype longLength = 8 << 20;
    longText.reserve(longLength + TextStorage::roomToGrow(longLength));
    longText.resize(longLength, u'x');
    const QChar *longMemory = longText.constData();
    TextStorage large;
    large.setString(std::move(longText));
    EXPECT_EQ(large.contiguousText().data(), longMemory);

    // A string someone else still holds is copied, so edits never reach the other holder.
    QString shared = QStringLiteral("abc");
    shared.reserve(4096);
    const QString keeper = shared;
    TextStorage other(shared);
    ASSERT_TRUE(other.replaceCharacters({0, 1}, QStringLiteral("X")));
    EXPECT_EQ(other.string(), QStringLiteral("Xbc"));
    EXPECT_EQ(keeper, QStringLiteral("abc"));
    EXPECT_EQ(shared, QStringLiteral("abc"));
}

TEST(TextStorageTest, CharacterChangesAreAnnouncedWhileTheOldTextStands)
{
    TextStorage storage(QStringLiteral("abc"));
    QStringList seen;
    QObject::connect(&storage, &TextStorage::willChangeCharacters, &storage, [&] { seen << storage.string(); });
    ASSERT_TRUE(storage.replaceCharacters({1, 1}, QStringLiteral("X")));
    storage.setString(QStringLiteral("new"));
    ASSERT_TRUE(storage.setAttributes({0, 1}, colour(1)));
    EXPECT_FALSE(storage.replaceCharacters({5, 1}, QStringLiteral("Y")));
    ASSERT_TRUE(storage.replaceCharacters({0, 0}, QString()));
    EXPECT_EQ(seen, QStringList({QStringLiteral("abc"), QStringLiteral("aXc")}))
        << "only changes of characters that happen, each before it happens";
}

// Gathering the text in one piece moves the characters after the last edit: whoever reads them
// where they lie hears of it first, and only when they move.
TEST(TextStorageTest, GatheringTheTextInOnePieceIsAnnouncedWhenItMovesCharacters)
{
    TextStorage storage(QStringLiteral("abcdef"));
    int announced = 0;
    QObject::connect(&storage, &TextStorage::willChangeCharacters, &storage, [&] { ++announced; });
    EXPECT_EQ(storage.contiguousText(), u"abcdef");
    EXPECT_EQ(announced, 0);
    ASSERT_TRUE(storage.replaceCharacters({2, 0}, QStringLiteral("X")));
    announced = 0;
    EXPECT_EQ(storage.contiguousText(), u"abXcdef");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(storage.contiguousText(), u"abXcdef");
    EXPECT_EQ(announced, 1);
}

TEST(TextStorageTest, ObserverMayChangeAttributesButNotCharacters)
{
    TextStorage storage(QStringLiteral("hello world"));
    std::vector<Info> reports;
    std::optional<bool> characterEditRefused;
    QObject::connect(&storage, &TextStorage::didProcessEditing, [&](const Info &info) {
        reports.push_back(info);
        if (!(info.mask & TextEditKind::characters))
            return;
        EXPECT_TRUE(storage.isProcessingEditing());
        const auto refused = storage.replaceCharacters({0, 1}, QStringLiteral("J"));
        characterEditRefused = !refused.has_value() && !refused.error().message.isEmpty();
        storage.beginEditing();
        EXPECT_TRUE(storage.setAttributes(info.editedRange, colour(3)).has_value());
        storage.endEditing();
    });
    ASSERT_TRUE(storage.replaceCharacters({6, 5}, QStringLiteral("there")).has_value());
    EXPECT_EQ(characterEditRefused, std::optional<bool>(true));
    EXPECT_EQ(storage.string(), QStringLiteral("hello there"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (Info{characters, {6, 5}, 0}));
    EXPECT_EQ(reports[1], (Info{attributesOnly, {6, 5}, 0}));
    EXPECT_EQ(storage.attributes(7), colour(3));
    EXPECT_FALSE(storage.isProcessingEditing());
}

// --- Invalid ranges ----------------------------------------------------------------------------

TEST(TextStorageTest, InvalidRangesAreRefusedWithoutChange)
{
    constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
    const TextRange invalid[] = {
        {-1, 1}, {0, -1}, {11, 0}, {5, 6}, {huge, 1}, {1, huge}, {-5, 10}, {std::numeric_limits<qsizetype>::min(), 0},
    };
    for (const TextRange &range : invalid) {
        SCOPED_TRACE(QStringLiteral("%1+%2").arg(range.location).arg(range.length).toStdString());
        TextStorage storage(QStringLiteral("0123456789"));
        ASSERT_TRUE(storage.setAttributes({0, 10}, colour(1)));
        const auto reports = collect(storage, [&] {
            EXPECT_FALSE(storage.replaceCharacters(range, QStringLiteral("x")).has_value());
            EXPECT_FALSE(storage.setAttributes(range, colour(2)).has_value());
            EXPECT_FALSE(storage.addAttribute(TextAttributeKey::link, QStringLiteral("a"), range).has_value());
            EXPECT_FALSE(storage.addAttributes(range, colour(2)).has_value());
            EXPECT_FALSE(storage.removeAttribute(TextAttributeKey::foregroundColor, range).has_value());
            EXPECT_FALSE(storage.substring(range).has_value());
            int visits = 0;
            storage.enumerateChunks(range, [&](QStringView, qsizetype) { return ++visits > 0; });
            storage.enumerateAttributeRuns(range, [&](TextRange, const TextAttributes &) { return ++visits > 0; });
            EXPECT_EQ(visits, 0);
        });
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(storage.string(), QStringLiteral("0123456789"));
        TextRange run;
        EXPECT_EQ(storage.attributes(4, &run), colour(1));
        EXPECT_EQ(run, (TextRange{0, 10}));
    }
    TextStorage storage(QStringLiteral("ab"));
    EXPECT_TRUE(storage.attributes(2).isEmpty());
    EXPECT_TRUE(storage.attributes(-1).isEmpty());
    EXPECT_EQ(storage.characterAt(2), QChar());
    EXPECT_EQ(storage.characterAt(-1), QChar());
}

// --- Attributes --------------------------------------------------------------------------------

TEST(TextStorageTest, InsertedTextTakesNeighbouringAttributes)
{
    struct Case {
        TextRange range;
        TextAttributes expected;
    };
    // "aaabbb": the first three characters carry colour 1, the rest colour 2.
    const Case cases[] = {
        {{3, 0}, colour(1)}, {{3, 1}, colour(2)}, {{0, 0}, colour(1)}, {{6, 0}, colour(2)}, {{2, 2}, colour(1)},
    };
    for (const Case &c : cases) {
        TextStorage storage(QStringLiteral("aaabbb"));
        ASSERT_TRUE(storage.setAttributes({0, 3}, colour(1)));
        ASSERT_TRUE(storage.setAttributes({3, 3}, colour(2)));
        ASSERT_TRUE(storage.replaceCharacters(c.range, QStringLiteral("XY")));
        EXPECT_EQ(storage.attributes(c.range.location), c.expected);
        EXPECT_EQ(storage.attributes(c.range.location + 1), c.expected);
    }
    TextStorage empty;
    ASSERT_TRUE(empty.replaceCharacters({0, 0}, QStringLiteral("new")));
    EXPECT_TRUE(empty.attributes(0).isEmpty());
}

TEST(TextStorageTest, AddAndRemoveAttributesKeepOtherKeys)
{
    TextStorage storage(QStringLiteral("0123456789"));
    ASSERT_TRUE(storage.addAttribute(TextAttributeKey::link, QStringLiteral("https://x"), {2, 6}));
    ASSERT_TRUE(storage.addAttributes({0, 5}, colour(4)));
    TextAttributes both = colour(4);
    both.insert(TextAttributeKey::link, QStringLiteral("https://x"));
    TextRange run;
    EXPECT_EQ(storage.attributes(3, &run), both);
    EXPECT_EQ(run, (TextRange{2, 3}));
    ASSERT_TRUE(storage.removeAttribute(TextAttributeKey::link, {0, 10}));
    EXPECT_EQ(storage.attributes(3, &run), colour(4));
    EXPECT_EQ(run, (TextRange{0, 5}));
    EXPECT_EQ(storage.attribute(TextAttributeKey::foregroundColor, 7), QVariant());
    std::vector<std::pair<TextRange, TextAttributes>> runs;
    storage.enumerateAttributeRuns({3, 5}, [&](TextRange r, const TextAttributes &a) {
        runs.emplace_back(r, a);
        return true;
    });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(TextRange{3, 2}, colour(4)));
    EXPECT_EQ(runs[1], std::make_pair(TextRange{5, 3}, TextAttributes()));
}

TEST(TextStorageTest, DictionariesNoLongerUsedAreDropped)
{
    TextStorage storage(QStringLiteral("0123456789"));
    ASSERT_TRUE(storage.setAttributes({0, 5}, colour(1)));
    const qsizetype before = storage.memoryUsage();
    for (int i = 0; i < 40000; ++i)
        ASSERT_TRUE(storage.addAttribute(TextAttributeKey::link, QStringLiteral("https://example.org/%1").arg(i), {5, 5}));
    EXPECT_LT(storage.memoryUsage() - before, 4 * 1024 * 1024);
    EXPECT_EQ(storage.attributes(2), colour(1));
    EXPECT_EQ(storage.attribute(TextAttributeKey::link, 7), QVariant(QStringLiteral("https://example.org/39999")));
    ASSERT_TRUE(storage.addAttribute(TextAttributeKey::link, QStringLiteral("https://example.org/1"), {0, 1}));
    EXPECT_EQ(storage.attribute(TextAttributeKey::link, 0), QVariant(QStringLiteral("https://example.org/1")));
    EXPECT_EQ(storage.attribute(TextAttributeKey::foregroundColor, 0), colour(1).value(TextAttributeKey::foregroundColor));
}

// --- Randomised comparison with a plain string -------------------------------------------------

// The obvious model: the text as one string and one dictionary per character.
struct Model {
    QString text;
    std::vector<TextAttributes> attributes;

    void replace(TextRange range, const QString &replacement)
    {
        TextAttributes inherited;
        if (!text.isEmpty())
            inherited = attributes[size_t(range.length > 0 ? range.location : qMax<qsizetype>(range.location - 1, 0))];
        text.replace(range.location, range.length, replacement);
        attributes.erase(attributes.begin() + range.location, attributes.begin() + range.end());
        attributes.insert(attributes.begin() + range.location, size_t(replacement.size()), inherited);
    }
    qsizetype lineAt(qsizetype offset) const { return text.left(offset).count(QLatin1Char('\n')); }
};

class RandomEdits {
public:
    explicit RandomEdits(unsigned seed)
        : m_random(seed)
    {
    }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    qsizetype offset(qsizetype length) { return std::uniform_int_distribution<qsizetype>(0, length)(m_random); }
    TextRange range(qsizetype length, qsizetype maxLength)
    {
        const qsizetype start = offset(length);
        return {start, std::uniform_int_distribution<qsizetype>(0, qMin(maxLength, length - start))(m_random)};
    }
    QString text(int maxPieces)
    {
        static const QString pieces[] = {
            QStringLiteral("a"),  QStringLiteral("bc"), QStringLiteral("\n"), QStringLiteral("\n\n"),
            QStringLiteral(" "), QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("é"), QStringLiteral("{}"),
            QStringLiteral("word"), QStringLiteral("line\n"),
        };
        QString result;
        for (int n = below(maxPieces + 1); n > 0; --n)
            result += pieces[below(int(std::size(pieces)))];
        return result;
    }

private:
    std::mt19937 m_random;
};

void expectSameAsModel(const TextStorage &storage, const Model &model, RandomEdits &random)
{
    ASSERT_EQ(storage.length(), model.text.size());
    ASSERT_EQ(storage.string(), model.text);
    const qsizetype lines = model.text.count(QLatin1Char('\n')) + 1;
    ASSERT_EQ(storage.lineCount(), lines);
    for (int i = 0; i < 8; ++i) {
        const qsizetype offset = random.offset(model.text.size());
        ASSERT_EQ(storage.lineAt(offset), model.lineAt(offset)) << offset;
        const qsizetype line = random.offset(lines - 1);
        const qsizetype start = line == 0 ? 0 : model.text.indexOf(QLatin1Char('\n'), storage.lineStart(line) - 1) + 1;
        ASSERT_EQ(storage.lineAt(storage.lineStart(line)), line);
        ASSERT_EQ(storage.lineStart(line), start);
        const TextRange content = storage.lineContentRange(line);
        ASSERT_EQ(content.location, start);
        ASSERT_FALSE(model.text.mid(content.location, content.length).contains(QLatin1Char('\n')));
        ASSERT_TRUE(content.end() == model.text.size() || model.text.at(content.end()) == QLatin1Char('\n'));
        if (offset < model.text.size()) {
            TextRange run;
            ASSERT_EQ(storage.attributes(offset, &run), model.attributes[size_t(offset)]) << offset;
            ASSERT_TRUE(run.contains(offset));
            for (qsizetype k = run.location; k < run.end(); ++k)
                ASSERT_EQ(model.attributes[size_t(k)], model.attributes[size_t(offset)]);
            ASSERT_TRUE(run.location == 0 || model.attributes[size_t(run.location - 1)] != model.attributes[size_t(offset)]);
            ASSERT_TRUE(run.end() == model.text.size() || model.attributes[size_t(run.end())] != model.attributes[size_t(offset)]);
            ASSERT_EQ(storage.characterAt(offset), model.text.at(offset));
        }
    }
    const TextRange range = random.range(model.text.size(), 200);
    QString chunks;
    qsizetype expectedStart = range.location;
    storage.enumerateChunks(range, [&](QStringView chunk, qsizetype chunkStart) {
        EXPECT_EQ(chunkStart, expectedStart);
        expectedStart += chunk.size();
        chunks += chunk;
        return true;
    });
    ASSERT_EQ(chunks, model.text.mid(range.location, range.length));
    qsizetype covered = range.location;
    storage.enumerateAttributeRuns(range, [&](TextRange run, const TextAttributes &attributes) {
        EXPECT_EQ(run.location, covered);
        EXPECT_GT(run.length, 0);
        for (qsizetype k = run.location; k < run.end(); ++k)
            EXPECT_EQ(attributes, model.attributes[size_t(k)]);
        covered = run.end();
        return true;
    });
    ASSERT_EQ(covered, range.end());
}

void expectLinesOf(const TextStorage &storage, const QString &text)
{
    qsizetype line = 1;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text.at(k) == QLatin1Char('\n')) {
            ASSERT_EQ(storage.lineStart(line), k + 1) << "line " << line;
            ++line;
        }
    }
    ASSERT_EQ(storage.lineCount(), line);
}

void expectAllLinesAndRunsAsModel(const TextStorage &storage, const Model &model)
{
    qsizetype line = 1;
    for (qsizetype k = 0; k < model.text.size(); ++k) {
        if (model.text.at(k) == QLatin1Char('\n')) {
            ASSERT_EQ(storage.lineStart(line), k + 1);
            ++line;
        }
    }
    ASSERT_EQ(storage.lineCount(), line);
    qsizetype covered = 0;
    storage.enumerateAttributeRuns({0, model.text.size()}, [&](TextRange run, const TextAttributes &attributes) {
        EXPECT_EQ(run.location, covered);
        EXPECT_TRUE(run.location == 0 || model.attributes[size_t(run.location - 1)] != attributes);
        for (qsizetype k = run.location; k < run.end(); ++k)
            EXPECT_EQ(attributes, model.attributes[size_t(k)]);
        covered = run.end();
        return true;
    });
    ASSERT_EQ(covered, model.text.size());
}

TEST(TextStorageTest, RandomEditsMatchPlainStringModel)
{
    const QString keys[] = {TextAttributeKey::foregroundColor, TextAttributeKey::textStyle, TextAttributeKey::link};
    struct Case {
        unsigned seed;
        // Pieces of the starting text: a large one keeps edits far apart.
        int initialPieces;
        int steps;
    };
    const Case cases[] = {{1, 40, 2000}, {2, 40, 2000}, {3, 40, 2000}, {4, 20000, 600}};
    bool sawEmptyText = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        RandomEdits random(c.seed);
        Model model;
        for (int piece = 0; piece < c.initialPieces; piece += 40)
            model.text += random.text(40);
        model.attributes.assign(size_t(model.text.size()), {});
        TextStorage storage(model.text);
        std::vector<Info> reports;
        QObject::connect(&storage, &TextStorage::didProcessEditing, [&](const Info &info) { reports.push_back(info); });

        for (int step = 0; step < c.steps; ++step) {
            const QString before = model.text;
            const bool batch = random.below(4) == 0;
            if (batch)
                storage.beginEditing();
            bool charactersChanged = false;
            for (int op = 0, ops = batch ? 1 + random.below(4) : 1; op < ops; ++op) {
                const int kind = random.below(10);
                const qsizetype length = model.text.size();
                if (kind < 5) {
                    // Growing and shrinking phases alternate, so the text also passes through
                    // empty and nearly empty states.
                    const bool shrinking = (step / 250) % 2 == 1;
                    const TextRange range = random.range(length, shrinking ? 80 : kind == 0 ? 20 : 4);
                    const QString replacement = random.text(kind == 1 ? 0 : shrinking ? 1 : 12);
                    ASSERT_TRUE(storage.replaceCharacters(range, replacement).has_value());
                    model.replace(range, replacement);
                    charactersChanged = charactersChanged || !range.isEmpty() || !replacement.isEmpty();
                } else {
                    const TextRange range = random.range(length, 30);
                    const QString &key = keys[random.below(3)];
                    const QVariant value = QStringLiteral("v%1").arg(random.below(4));
                    if (kind == 5) {
                        const TextAttributes attributes = colour(random.below(5));
                        ASSERT_TRUE(storage.setAttributes(range, attributes).has_value());
                        std::fill_n(model.attributes.begin() + range.location, range.length, attributes);
                    } else if (kind <= 7) {
                        ASSERT_TRUE(storage.addAttribute(key, value, range).has_value());
                        for (qsizetype k = range.location; k < range.end(); ++k)
                            model.attributes[size_t(k)].insert(key, value);
                    } else if (kind == 8) {
                        const TextAttributes added{{key, value}, {TextAttributeKey::textStyle, QStringLiteral("s")}};
                        ASSERT_TRUE(storage.addAttributes(range, added).has_value());
                        for (qsizetype k = range.location; k < range.end(); ++k)
                            model.attributes[size_t(k)].insert(added);
                    } else {
                        ASSERT_TRUE(storage.removeAttribute(key, range).has_value());
                        for (qsizetype k = range.location; k < range.end(); ++k)
                            model.attributes[size_t(k)].remove(key);
                    }
                }
            }
            reports.clear();
            if (batch)
                storage.endEditing();
            ASSERT_LE(reports.size(), 1u);
            if (!reports.empty()) {
                // Whatever the batch did, the text outside the reported range is unchanged.
                const Info &info = reports.front();
                ASSERT_EQ(info.changeInLength, model.text.size() - before.size());
                ASSERT_EQ(bool(info.mask & TextEditKind::characters), charactersChanged);
                ASSERT_TRUE(info.editedRange.fitsIn(model.text.size()));
                ASSERT_EQ(model.text.left(info.editedRange.location), before.left(info.editedRange.location));
                const qsizetype after = model.text.size() - info.editedRange.end();
                ASSERT_EQ(model.text.right(after), before.right(after));
            }
            expectSameAsModel(storage, model, random);
            // Gathering the text in one piece moves the gap; later edits must not notice.
            if (step % 7 == 0) {
                ASSERT_EQ(storage.contiguousText(), model.text);
            }
            if (step % 50 == 0)
                expectAllLinesAndRunsAsModel(storage, model);
            sawEmptyText = sawEmptyText || model.text.isEmpty();
        }
    }
    EXPECT_TRUE(sawEmptyText);
}

// A long text's lines are found in parts side by side; the starts are those of one pass,
// wherever the parts are cut (inside a run of breaks, right after one, in a long line).
TEST(TextStorageTest, TheLineStartsOfALongTextAreThoseOfOnePass)
{
    for (const qsizetype length : {qsizetype(17), qsizetype(5'000'003), qsizetype(21'000'011)}) {
        SCOPED_TRACE(length);
        QString text(length, u'x');
        // Breaks alone, in runs and at both ends.
        for (qsizetype at = 0; at < length; at += 1 + (at * 7919) % 5003)
            text[at] = u'\n';
        text[length - 1] = u'\n';
        std::vector<qsizetype> expected{0};
        for (qsizetype at = 0; at < length; ++at)
            if (text[at] == u'\n')
                expected.push_back(at + 1);
        EXPECT_EQ(TextStorage::lineStartsOf(text), expected);
    }
}

} // namespace

// --- Many replacements as one edit --------------------------------------------------------------

// `count` replacements in text order over a text of `length` units, spread over all of it:
// insertions (empty ranges), neighbours that touch, deletions (empty texts), and texts with line
// breaks and surrogate pairs; none longer than the range it replaces, or each longer, as asked.
enum class NewLengths { any, shorter, longer };

TextReplacements spreadReplacements(RandomEdits &random, qsizetype length, int count, NewLengths lengths)
{
    TextReplacements replacements;
    qsizetype at = 0;
    const qsizetype spacing = length / count + 1;
    for (int n = 0; n < count; ++n) {
        const qsizetype gap = random.below(3) == 0 ? 0 : random.offset(qMin(spacing, length - at));
        const TextRange range{at + gap, random.offset(qMin<qsizetype>(6, length - at - gap))};
        QString text = random.text(random.below(3) == 0 ? 0 : 3);
        if (lengths == NewLengths::shorter)
            text.truncate(range.length);
        if (lengths == NewLengths::longer)
            text += QStringLiteral("longer").left(range.length + 1);
        EXPECT_TRUE(replacements.append(range, text));
        at = range.end();
    }
    return replacements;
}

// One edit of many replacements leaves the text, lines, attributes and report of the same
// replacements made one at a time from the last, whether it moves the gap to each or (from a
// few hundred on) writes the text where it lies or, without room for it there, afresh; and the
// replacements that undo it put it all back, and redo it, where the text lies.
TEST(TextStorageTest, ManyReplacementsAtOnceMatchThoseMadeOneByOne)
{
    const int counts[] = {1, 7, 255, 256, 300, 3000};
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        const NewLengths lengths = seed <= 2 ? NewLengths::any : seed <= 4 ? NewLengths::shorter : NewLengths::longer;
        for (const int count : counts) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << count << " replacements");
            RandomEdits random(seed * 10'000 + unsigned(count));
            Model model;
            while (model.text.size() < count * 8)
                model.text += random.text(8);
            model.attributes.assign(size_t(model.text.size()), {});
            TextStorage storage(model.text);
            TextStorage oneByOne(model.text);
            for (int n = 0; n < 20; ++n) {
                const TextRange range = random.range(model.text.size(), model.text.size() / 10);
                const TextAttributes attributes = colour(random.below(3));
                ASSERT_TRUE(storage.setAttributes(range, attributes).has_value());
                ASSERT_TRUE(oneByOne.setAttributes(range, attributes).has_value());
                std::fill_n(model.attributes.begin() + range.location, range.length, attributes);
            }
            const QString original = model.text;
            const TextReplacements replacements = spreadReplacements(random, model.text.size(), count, lengths);
            // A third storage takes the new text written beforehand, as a worker writes it.
            TextStorage prepared(original);
            storage.enumerateAttributeRuns({0, original.size()}, [&](TextRange run, const TextAttributes &attributes) {
                EXPECT_TRUE(prepared.setAttributes(run, attributes).has_value());
                return true;
            });
            ASSERT_EQ(replacements.count(), count);
            const auto undoing = storage.inverseOf(replacements);
            ASSERT_TRUE(undoing.has_value());

            const auto reports = collect(storage, [&] { ASSERT_TRUE(storage.replaceCharacters(replacements).has_value()); });
            const auto expectedReports = collect(oneByOne, [&] {
                oneByOne.beginEditing();
                for (qsizetype index = replacements.count() - 1; index >= 0; --index) {
                    const QString text = replacements.text(index).toString();
                    ASSERT_TRUE(oneByOne.replaceCharacters(replacements.range(index), text).has_value());
                    model.replace(replacements.range(index), text);
                }
                oneByOne.endEditing();
            });
            // The same report, carrying the replacements too.
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports.front().replacements, replacements);
            EXPECT_EQ(withoutReplacements(reports), expectedReports);
            ASSERT_EQ(storage.string(), model.text);
            expectAllLinesAndRunsAsModel(storage, model);
            ASSERT_EQ(storage.inverseOf(*undoing), replacements);
            TextReplacementResult result = TextStorage::resultOf(original, replacements);
            EXPECT_EQ(result.undoing, *undoing);
            const auto preparedReports = collect(prepared, [&] {
                ASSERT_TRUE(prepared.replaceCharacters(replacements, std::move(result)));
            });
            EXPECT_EQ(withoutReplacements(preparedReports), expectedReports);
            ASSERT_EQ(prepared.string(), model.text);
            expectAllLinesAndRunsAsModel(prepared, model);

            // Undo and redo, and again with the gap moved into the middle by an edit that
            // leaves the text as it was: each time the text and every line exactly.
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(storage.replaceCharacters(*undoing).has_value());
                ASSERT_EQ(storage.string(), original);
                expectLinesOf(storage, original);
                if (round == 1) {
                    ASSERT_TRUE(storage.replaceCharacters({original.size() / 2, 0}, u"x"_qs).has_value());
                    ASSERT_TRUE(storage.replaceCharacters({original.size() / 2, 1}, QString()).has_value());
                }
                ASSERT_TRUE(storage.replaceCharacters(replacements).has_value());
                ASSERT_EQ(storage.string(), model.text);
                expectLinesOf(storage, model.text);
            }
        }
    }
}

// Over a long text, thousands of replacements thinly spread and then bunched, after a big
// change at the start that moves all the rest by more than the bunch's length: the text and
// lines are those written afresh, and undo and redo bring back each in turn.
TEST(TextStorageTest, ManyReplacementsOverALongTextMatchTheTextWrittenAfresh)
{
    for (const NewLengths lengths : {NewLengths::any, NewLengths::shorter, NewLengths::longer}) {
        SCOPED_TRACE(int(lengths));
        RandomEdits random(unsigned(lengths) + 70);
        QString original;
        while (original.size() < 6'000'000)
            original += random.text(40);
        TextReplacements replacements;
        // A big change at the start, then replacements spread thinly, then bunched at the end.
        const QString big = QStringLiteral("big\n").repeated(50'000);
        if (lengths == NewLengths::shorter)
            EXPECT_TRUE(replacements.append({10, 200'000}, u"x"_qs));
        else
            EXPECT_TRUE(replacements.append({10, lengths == NewLengths::longer ? 0 : 3}, big));
        const TextReplacements thin = spreadReplacements(random, 5'000'000, 4000, lengths);
        for (qsizetype index = 0; index < thin.count(); ++index) {
            if (thin.range(index).location > 300'000) {
                EXPECT_TRUE(replacements.append(thin.range(index), thin.text(index)));
            }
        }
        const qsizetype bunchStart = original.size() - 40'000;
        const TextReplacements bunched = spreadReplacements(random, 40'000, 8000, lengths);
        for (qsizetype index = 0; index < bunched.count(); ++index) {
            const TextRange range = bunched.range(index);
            EXPECT_TRUE(replacements.append({range.location + bunchStart, range.length}, bunched.text(index)));
        }
        const TextReplacementResult expected = TextStorage::resultOf(original, replacements);
        TextStorage storage(original);
        const auto undoing = storage.inverseOf(replacements);
        ASSERT_TRUE(undoing.has_value());
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(storage.replaceCharacters(replacements).has_value());
            ASSERT_TRUE(storage.contiguousText() == expected.text);
            ASSERT_EQ(storage.lineCount(), qsizetype(expected.lineStarts.size()));
            for (qsizetype line = 0; line < storage.lineCount(); ++line)
                ASSERT_EQ(storage.lineStart(line), expected.lineStarts[size_t(line)]) << "line " << line;
            ASSERT_TRUE(storage.replaceCharacters(*undoing).has_value());
            ASSERT_TRUE(storage.contiguousText() == original);
            ASSERT_EQ(storage.lineCount(), original.count(u'\n') + 1);
        }
    }
}

// A place in the text moves with the replacements around it: one at or before a range's start
// stays before its new text, one at or after its end follows, and one inside goes to the start
// of the new text, or keeps its place there.
TEST(TextStorageTest, PlacesMoveThroughManyReplacements)
{
    TextReplacements replacements;
    // "0123456789" becomes "0ab345x679YZ": "12" gives way to "ab", nothing changes at 3, "x"
    // goes in before 6, "78" becomes "7" and "YZ" is appended.
    ASSERT_TRUE(replacements.append({1, 2}, u"ab"_qs));
    ASSERT_TRUE(replacements.append({3, 0}, QString()));
    ASSERT_TRUE(replacements.append({6, 0}, u"x"_qs));
    ASSERT_TRUE(replacements.append({7, 2}, u"7"_qs));
    ASSERT_TRUE(replacements.append({10, 0}, u"YZ"_qs));
    const std::vector<qsizetype> places = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
    std::vector<qsizetype> offsets = places;
    replacements.mapOffsets(offsets);
    EXPECT_EQ(offsets, (std::vector<qsizetype>{0, 1, 1, 3, 4, 6, 8, 8, 9, 10}));
    // A caret inside a replaced range keeps its place in the new text as far as that reaches.
    offsets = places;
    replacements.mapOffsets(offsets, TextReplacements::Inside::keepPlace);
    EXPECT_EQ(offsets, (std::vector<qsizetype>{0, 1, 2, 3, 4, 6, 8, 9, 9, 10}));
}

TEST(TextStorageTest, ReplacementsOutOfOrderOrOutsideTheTextAreRefused)
{
    TextReplacements replacements;
    EXPECT_TRUE(replacements.append({2, 2}, u"x"));
    EXPECT_FALSE(replacements.append({3, 0}, u"y")) << "starts inside the one before";
    EXPECT_FALSE(replacements.append({-1, 0}, u"y"));
    EXPECT_FALSE(replacements.append({5, std::numeric_limits<qsizetype>::max()}, u"y"));
    EXPECT_TRUE(replacements.append({4, 0}, u"y")) << "an insertion may touch the range before";
    EXPECT_TRUE(replacements.append({4, 3}, u""));
    EXPECT_EQ(replacements.count(), 3);
    EXPECT_EQ(replacements.changeInLength(), -3);

    TextStorage storage(QStringLiteral("0123456"));
    EXPECT_TRUE(replacements.fitsIn(storage.length()));
    TextStorage shorter(QStringLiteral("012345"));
    const auto reports = collect(shorter, [&] { EXPECT_FALSE(shorter.replaceCharacters(replacements).has_value()); });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(shorter.string(), u"012345"_qs);
    EXPECT_FALSE(shorter.inverseOf(replacements).has_value());

    TextReplacementResult wrong = TextStorage::resultOf(u"0123456"_qs, replacements);
    wrong.text.chop(1);
    EXPECT_FALSE(storage.replaceCharacters(replacements, wrong).has_value()) << "not the text these make";
    EXPECT_EQ(storage.string(), u"0123456"_qs);

    ASSERT_TRUE(storage.replaceCharacters(replacements).has_value());
    EXPECT_EQ(storage.string(), u"01xy"_qs);
}
