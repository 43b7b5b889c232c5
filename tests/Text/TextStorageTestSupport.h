/*
 * Compares a TextStorage with a slow but simple model of the same text. The caller applies each
 * edit to the storage and to a Model, then calls an expect function, which reads the storage back
 * through its queries and enumerations. expectSameAsModel also draws from the caller's
 * RandomEdits, so calling it shifts what that object gives next. An ASSERT here returns from the
 * helper alone; the calling test runs on unless it looks for the failure itself.
 */
#pragma once

// What the text storage's tests share: the edit reports a run of edits made, and a plain
// string with one attribute dictionary per character to hold a storage against.

#include "Text/TextStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace TextStorageTests {

using Info = TextEditInfo;
inline constexpr TextEditMask characters = TextEditKind::characters;
inline constexpr TextEditMask attributesOnly = TextEditKind::attributes;
inline const TextEditMask both = TextEditKind::characters | TextEditKind::attributes;

// Pads n with zeros to six decimal digits, so colour(42) gives #000042 and equal numbers give
// equal dictionaries.
inline TextAttributes colour(int n)
{
    return TextAttributes{{TextAttributeKey::foregroundColor, QStringLiteral("#%1").arg(n, 6, 10, QLatin1Char('0'))}};
}

// The slot writes into a local vector by reference, so it must be disconnected before the function
// returns; a later edit would otherwise write to a vector that is gone.
inline std::vector<Info> collect(TextStorage &storage, const std::function<void()> &edits)
{
    std::vector<Info> reports;
    auto connection = QObject::connect(&storage, &TextStorage::didProcessEditing,
                                       [&](const Info &info) { reports.push_back(info); });
    edits();
    QObject::disconnect(connection);
    return reports;
}

inline std::vector<Info> withoutReplacements(std::vector<Info> reports)
{
    for (Info &info : reports)
        info.replacements = TextReplacements();
    return reports;
}



// The obvious model: the text as one string and one dictionary per character.
struct Model {
    QString text;
    std::vector<TextAttributes> attributes;

    void replace(TextRange range, const QString &replacement)
    {
        // Read before anything changes. A replacement inherits from the first character it
        // replaces, an insertion from the character before it: inserting at 3 copies index 2,
        // inserting at 0 copies index 0. An empty text has nothing to copy, so the default
        // dictionary stays.
        TextAttributes inherited;
        if (!text.isEmpty())
            inherited = attributes[size_t(range.length > 0 ? range.location : qMax<qsizetype>(range.location - 1, 0))];
        text.replace(range.location, range.length, replacement);
        // Erasing the old span and inserting one entry per new UTF-16 unit keeps attributes as
        // long as text, which the index lookups rely on.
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
        // The start comes first and the length is capped by what is left: with length 10,
        // maxLength 200 and start 7 the range holds 0 to 3 characters.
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

inline void expectSameAsModel(const TextStorage &storage, const Model &model, RandomEdits &random)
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
        // An offset at the very end has no character and so no attributes to ask for.
        if (offset < model.text.size()) {
            TextRange run;
            ASSERT_EQ(storage.attributes(offset, &run), model.attributes[size_t(offset)]) << offset;
            ASSERT_TRUE(run.contains(offset));
            for (qsizetype k = run.location; k < run.end(); ++k)
                ASSERT_EQ(model.attributes[size_t(k)], model.attributes[size_t(offset)]);
            // The run must also be as long as it can be: the characters on either side of it carry
            // other attributes.
            ASSERT_TRUE(run.location == 0 || model.attributes[size_t(run.location - 1)] != model.attributes[size_t(offset)]);
            ASSERT_TRUE(run.end() == model.text.size() || model.attributes[size_t(run.end())] != model.attributes[size_t(offset)]);
            ASSERT_EQ(storage.characterAt(offset), model.text.at(offset));
        }
    }
    const TextRange range = random.range(model.text.size(), 200);
    QString chunks;
    qsizetype expectedStart = range.location;
    // Chunks must abut and together give the range. EXPECT is used in these callbacks because
    // ASSERT returns without a value, which a lambda returning bool does not allow.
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

inline void expectLinesOf(const TextStorage &storage, const QString &text)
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

inline void expectAllLinesAndRunsAsModel(const TextStorage &storage, const Model &model)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype k = 0; k < model.text.size(); ++k) {
        if (model.text.at(k) == QLatin1Char('\n')) {
            ASSERT_EQ(storage.lineStart(qsizetype(starts.size())), k + 1);
            starts.push_back(k + 1);
        }
    }
    ASSERT_EQ(storage.lineCount(), qsizetype(starts.size()));
    // Read a block at a time, from any line, the starts are the same.
    const qsizetype from = qsizetype(starts.size()) / 3;
    // Sized to run from that line to the last: with 10 lines, from is 3 and the block holds 7
    // starts.
    std::vector<qsizetype> block(starts.size() - size_t(from));
    storage.lineStarts(from, block);
    ASSERT_TRUE(std::equal(block.cbegin(), block.cend(), starts.cbegin() + from));
    qsizetype covered = 0;
    storage.enumerateAttributeRuns({0, model.text.size()}, [&](TextRange run, const TextAttributes &attributes) {
        EXPECT_EQ(run.location, covered);
        // Runs abut, so comparing each with the character before it is enough to show that no two
        // neighbours could be merged.
        EXPECT_TRUE(run.location == 0 || model.attributes[size_t(run.location - 1)] != attributes);
        for (qsizetype k = run.location; k < run.end(); ++k)
            EXPECT_EQ(attributes, model.attributes[size_t(k)]);
        covered = run.end();
        return true;
    });
    ASSERT_EQ(covered, model.text.size());
}

} // namespace TextStorageTests
