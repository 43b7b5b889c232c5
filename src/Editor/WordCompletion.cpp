/*
 * Cuts text into runs of word characters and builds completion lists from them. `forEachWord` does
 * the cutting; `wordStart` uses it to find the prefix being typed and `wordsStartingWith` to
 * collect candidates, which `sorted` makes unique and orders and `narrowed` filters as the prefix
 * grows. The functions keep no state between calls. Lengths are compared in characters as well as
 * UTF-16 units, so `characterCount` and `forEachWord` must go on agreeing about what continues a
 * character.
 */
#include "Editor/WordCompletion.h"

#include <QHash>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <vector>

namespace WordCompletion {

namespace {

// Filled at compile time. It covers code points 0 to 127, so a caller must check the range before
// indexing.
constexpr std::array<bool, 128> asciiWordTable = [] {
    std::array<bool, 128> table{};
    for (char c = '0'; c <= '9'; ++c)
        table[size_t(c)] = true;
    // Sets both cases at once: for "b", 98 - 97 + 65 is 66, which is "B".
    for (char c = 'a'; c <= 'z'; ++c)
        table[size_t(c)] = table[size_t(c - 'a' + 'A')] = true;
    table[size_t('_')] = true;
    return table;
}();

// A code point that belongs to the character before it (combining marks, joiners, spacing
// marks), so that it neither starts nor ends a word.
bool continuesCharacter(char32_t c)
{
    const auto property = u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return property == U_GCB_EXTEND || property == U_GCB_ZWJ || property == U_GCB_SPACING_MARK;
}

// What `sorted` compares, worked out once per candidate rather than at each comparison.
struct Key {
    qsizetype characters;
    QList<uint> codePoints;
};

} // namespace

bool isWordCodePoint(char32_t c)
{
    if (c < 128)
        return asciiWordTable[c];
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)
           || u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// At most one run is open at a time, and it is reported when the character that ends it is met.
// "ab_1 c" gives (0, 4, 4) and then (5, 6, 1).
void forEachWord(QStringView text, const std::function<void(qsizetype, qsizetype, qsizetype)> &visit)
{
    const QChar *units = text.data();
    const qsizetype size = text.size();
    qsizetype runStart = -1;
    qsizetype characters = 0;
    // A character that starts at `at`: it goes on with the run, starts one, or ends it.
    const auto character = [&](qsizetype at, bool isWord) {
        if (isWord) {
            if (runStart < 0) {
                runStart = at;
                characters = 0;
            }
            ++characters;
        } else if (runStart >= 0) {
            visit(runStart, at, characters);
            runStart = -1;
        }
    };
    qsizetype i = 0;
    while (i < size) {
        const char16_t unit = units[i].unicode();
        if (unit < 128) {
            // Nothing ASCII continues a character, so the common case needs no tables.
            character(i, asciiWordTable[unit]);
            ++i;
            continue;
        }
        qsizetype step = 1;
        char32_t c = unit;
        // A surrogate without its partner is judged by itself and takes one step, so the loop
        // stays inside the text.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, units[i + 1].unicode());
            step = 2;
        }
        // A continuing code point neither counts nor ends a run: "e", U+0301, "x" is one run from
        // 0 to 3 with 2 characters.
        if (!continuesCharacter(c))
            character(i, isWordCodePoint(c));
        i += step;
    }
    // A run that reaches the end has no character after it to close it.
    if (runStart >= 0)
        visit(runStart, size, characters);
}

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // A mark with nothing before it still counts as one, so the result is 0 for empty text
        // only.
        if (c < 128 || !continuesCharacter(c) || count == 0)
            ++count;
    }
    return count;
}

TextRange scanWindow(qsizetype location, qsizetype textLength)
{
    // Location 250,000 in a text of 300,000 starts at 150,000 and gets the 150,000 units left. A
    // location under the reach starts at 0, and one far past the end is held to the text's length.
    const qsizetype start = std::clamp<qsizetype>(location > scanReachBefore ? location - scanReachBefore : 0, 0,
                                                  textLength);
    return TextRange{start, std::min(scanLength, textLength - start)};
}

QStringList wordsStartingWith(QStringView text, QStringView prefix)
{
    QStringList words;
    const qsizetype prefixCharacters = characterCount(prefix);
    forEachWord(text, [&](qsizetype start, qsizetype end, qsizetype characters) {
        // Both lengths matter: for the prefix "e", the word "e" + U+0301 has more units but is
        // still one character, so it completes nothing.
        if (end - start <= prefix.size() || characters <= prefixCharacters)
            return;
        const QStringView word = text.sliced(start, end - start);
        if (word.startsWith(prefix))
            words.append(word.toString());
    });
    return words;
}

qsizetype wordStart(QStringView text)
{
    qsizetype start = text.size();
    forEachWord(text, [&](qsizetype runStart, qsizetype runEnd, qsizetype) {
        // Runs do not overlap, so one at most ends here: "ba" in "foo ba" gives 4, while "foo "
        // keeps the end, 4.
        if (runEnd == text.size())
            start = runStart;
    });
    return start;
}

QStringList narrowed(const QStringList &candidates, QStringView prefix)
{
    const qsizetype prefixCharacters = characterCount(prefix);
    QStringList kept;
    for (const QString &candidate : candidates) {
        // Counting walks the whole candidate, so it comes after the cheaper tests.
        if (candidate.size() > prefix.size() && candidate.startsWith(prefix)
            && characterCount(candidate) > prefixCharacters)
            kept.append(candidate);
    }
    return kept;
}

QStringList sorted(const QStringList &candidates)
{
    QHash<QString, qsizetype> seen;
    QStringList unique;
    std::vector<Key> keys;
    for (const QString &candidate : candidates) {
        // The composed form decides what is a repeat; the list keeps the spelling that came first.
        const QString composed = candidate.normalized(QString::NormalizationForm_C);
        if (seen.contains(composed))
            continue;
        seen.insert(composed, unique.size());
        unique.append(candidate);
        keys.push_back(Key{characterCount(candidate), composed.toUcs4()});
    }
    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    // `std::sort` is not stable, but no two entries share a composed form, so the order is still
    // fully determined.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const Key &left = keys[size_t(a)];
        const Key &right = keys[size_t(b)];
        if (left.characters != right.characters)
            return left.characters < right.characters;
        // Code points, not UTF-16 units: U+FF21 comes before U+1D400, whose first surrogate would
        // put it ahead.
        return left.codePoints < right.codePoints;
    });
    QStringList result;
    result.reserve(unique.size());
    for (const qsizetype index : order)
        result.append(unique[index]);
    return result;
}

} // namespace WordCompletion
