/*
 * Splits text into grapheme clusters, so that callers can count and cut by character instead of by
 * UTF-16 unit. Text whose units all stand alone needs no tables. For other text the constructor
 * records where each character starts and a one-unit key for it, sending only the stretches around
 * non-ASCII units to Qt's slower boundary finder. `isBoundary` and `trimmed` work on plain strings
 * without these tables.
 */
#include "Core/Agent/AgentCharacters.h"

#include <QTextBoundaryFinder>

namespace {

// The key of a character longer than one unit. U+FFFF is a Unicode noncharacter, so ordinary text
// does not contain it.
constexpr char16_t longAgentCharacter = 0xFFFF;

bool isAsciiUnit(char16_t unit) { return unit < 0x80; }

bool isAgentSpace(QChar unit) { return unit == u'\t' || unit.category() == QChar::Separator_Space; }

// Whether every unit is a character by itself: ASCII, and no carriage return before a line feed.
bool isOneUnitEach(const QString &text)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype length = text.size();
    char16_t seen = 0;
    for (qsizetype i = 0; i < length; ++i)
        seen |= units[i];
    if (seen >= 0x80)
        return false;
    // Zero proves there is no carriage return, but a set bit proves nothing: "a" (0x61) shares a
    // bit with it (0x0D). The loop below decides.
    if (!(seen & u'\r'))
        return true;
    for (qsizetype i = 0; i + 1 < length; ++i) {
        if (units[i] == u'\r' && units[i + 1] == u'\n')
            return false;
    }
    return true;
}

} // namespace

AgentCharacters::AgentCharacters(const QString &text) : m_text(text)
{
    const qsizetype length = text.size();
    m_simple = isOneUnitEach(text);
    if (m_simple) {
        m_size = length;
        return;
    }
    m_starts.reserve(size_t(length) + 1);
    m_keys.reserve(size_t(length));
    qsizetype at = 0;
    while (at < length) {
        const char16_t unit = text[at].unicode();
        const bool nextIsAscii = at + 1 >= length || isAsciiUnit(text[at + 1].unicode());
        // An ASCII unit before a non-ASCII one is not settled here, since the two may be one
        // character, as "e" and U+0301 are.
        if (isAsciiUnit(unit) && nextIsAscii) {
            // An ASCII unit stands alone, except a carriage return joined by its line feed.
            const qsizetype units = unit == u'\r' && at + 1 < length && text[at + 1] == u'\n' ? 2 : 1;
            m_starts.push_back(at);
            m_keys.push_back(units == 1 ? unit : longAgentCharacter);
            at += units;
            continue;
        }
        // Hand the stretch around the non-ASCII units to the boundary finder, up to where two
        // ASCII units in a row (not a carriage return and line feed) must part.
        qsizetype end = at + 1;
        // In "xe", U+0301, "yz", the stretch starts at 1 and ends at 4: it takes in the accent and
        // "y", and stops because "z" is ASCII too.
        while (end < length) {
            if (!isAsciiUnit(text[end].unicode())) {
                ++end;
                continue;
            }
            if (end + 1 < length && !isAsciiUnit(text[end + 1].unicode())) {
                end += 2;
                continue;
            }
            ++end;
            // Ending between the two would make two characters of one line break.
            if (text[end - 1] == u'\r' && end < length && text[end] == u'\n')
                ++end;
            break;
        }
        splitSlowly(at, end);
        at = end;
    }
    // The closing offset lets `text` look up `to` when it equals the number of characters.
    m_starts.push_back(length);
    m_size = qsizetype(m_keys.size());
}

void AgentCharacters::splitSlowly(qsizetype from, qsizetype to)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.constData() + from, to - from);
    qsizetype start = 0;
    qsizetype next = finder.toNextBoundary();
    // The finder counts from `from` and returns -1 once past the end, which stops the loop.
    while (next > 0) {
        m_starts.push_back(from + start);
        m_keys.push_back(next - start == 1 ? m_text[from + start].unicode() : longAgentCharacter);
        start = next;
        next = finder.toNextBoundary();
    }
}

bool AgentCharacters::startsWith(qsizetype index, QStringView marks) const
{
    if (index + marks.size() > size())
        return false;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        // Only one-unit characters can match an ordinary mark: "*" with a combining accent has the
        // long key and so differs from "*".
        if (key(index + i) != marks[i].unicode())
            return false;
    }
    return true;
}

QString AgentCharacters::text(qsizetype from, qsizetype to) const
{
    if (m_simple)
        return m_text.mid(from, to - from);
    const qsizetype start = m_starts[size_t(from)];
    return m_text.mid(start, m_starts[size_t(to)] - start);
}

bool AgentCharacters::isBoundary(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    const QChar before = text[position - 1];
    const QChar after = text[position];
    if (isAsciiUnit(before.unicode()) && isAsciiUnit(after.unicode()))
        return !(before == u'\r' && after == u'\n');
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

QString AgentCharacters::trimmed(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // A space carrying a combining mark is one character with it and stays. The loop from the end
    // needs no such check, as only the end or spaces already dropped follow.
    while (from < to && isAgentSpace(text[from]) && isBoundary(text, from + 1))
        ++from;
    while (to > from && isAgentSpace(text[to - 1]))
        --to;
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}
