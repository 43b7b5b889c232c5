#include "Text/TextLayoutPrivate.h"

#include <algorithm>

namespace {

// How far past the nominal cut a piece boundary may move to land after a space or punctuation.
constexpr qsizetype breakSearchLength = 160;

bool breaksAfter(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case ',':
    case ';':
    case '{':
    case '}':
    case '[':
    case ']':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

} // namespace

// Where to cut a long paragraph near `nominal` (relative to the paragraph at `paragraphStart`),
// before `limit`: after a space or punctuation close by, else never inside a surrogate pair
// or before a combining mark.
qsizetype TextLayout::Impl::findBreak(qsizetype paragraphStart, qsizetype nominal, qsizetype limit) const
{
    const qsizetype windowEnd = std::min(limit - 1, nominal + breakSearchLength);
    if (windowEnd <= nominal)
        return nominal;
    const QString window = storage->substring(TextRange{paragraphStart + nominal - 1, windowEnd - nominal + 1})
                               .value_or(QString());
    for (qsizetype i = 0; i + 1 < window.size(); ++i) {
        if (breaksAfter(window[i]))
            return nominal + i;
    }
    qsizetype cut = nominal;
    qsizetype index = 1;
    if (window.size() > 1 && window[0].isHighSurrogate() && window[1].isLowSurrogate()) {
        ++cut;
        ++index;
    }
    while (index < window.size() && cut < windowEnd && window[index].isMark()) {
        ++cut;
        ++index;
    }
    return cut;
}

std::vector<TextLayout::Impl::Piece> TextLayout::Impl::split(qsizetype paragraphStart, qsizetype from,
                                                             qsizetype to) const
{
    std::vector<Piece> pieces;
    const qsizetype nominal = nominalPieceLength();
    // Tens of thousands of pieces for a line of megabytes, megabytes of records written once:
    // reserved before the first write, rather than moved as the vector grows.
    const size_t expected = size_t((to - from) / nominal + 1);
    pieces.reserve(expected);
    while (to - from > nominal * 3 / 2) {
        const qsizetype cut = findBreak(paragraphStart, from + nominal, to);
        Piece piece;
        piece.start = from;
        piece.length = cut - from;
        piece.rows = estimateRows(piece.length);
        pieces.push_back(std::move(piece));
        from = cut;
    }
    Piece last;
    last.start = from;
    last.length = to - from;
    last.rows = estimateRows(last.length);
    pieces.push_back(std::move(last));
    return pieces;
}
