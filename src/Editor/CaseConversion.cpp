/*
 * Converts text between cases with Qt's locale-independent mapping, returning a new string each
 * time. Whole-text conversions map everything at once, while capitalizing goes by code point and
 * inverting by grapheme cluster, since each piece there needs its own decision. A result may be
 * longer than its input: "ß" upper-cases to "SS".
 */
#include "Editor/CaseConversion.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>

namespace CaseConversion {

namespace {

bool isUppercaseCharacter(const QString &character)
{
    const QList<uint> codePoints = character.toUcs4();
    if (codePoints.size() == 1 && u_hasBinaryProperty(UChar32(codePoints.first()), UCHAR_UPPERCASE))
        return true;
    // An "E" followed by a combining accent is two code points, so it is judged here: it has a
    // cased letter and upper-casing leaves it alone.
    const bool cased = std::any_of(codePoints.begin(), codePoints.end(),
                                   [](uint c) { return u_hasBinaryProperty(UChar32(c), UCHAR_CASED); });
    return cased && character.toUpper() == character;
}

} // namespace

QString uppercased(QStringView text)
{
    return text.toString().toUpper();
}

QString lowercased(QStringView text)
{
    return text.toString().toLower();
}

QString capitalized(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool atWordStart = true;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is mapped whole; its halves alone have no case.
        const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString codePoint = text.sliced(i, units).toString();
        const bool separates = codePoint.size() == 1 && (codePoint[0].isSpace() || codePoint[0] == u'\n');
        result.append(separates ? codePoint : atWordStart ? codePoint.toUpper() : codePoint.toLower());
        atWordStart = separates;
        i += units;
    }
    return result;
}

QString invertedCase(QStringView text)
{
    const QString whole = text.toString();
    QString result;
    result.reserve(whole.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    qsizetype start = 0;
    // The finder answers -1 after the last boundary, which ends the loop.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QString character = whole.sliced(start, end - start);
        result.append(isUppercaseCharacter(character) ? character.toLower() : character.toUpper());
        start = end;
    }
    return result;
}

} // namespace CaseConversion
