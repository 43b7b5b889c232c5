/*
 * Finds the matches of one query in a file's text while running the expression engine on as little
 * of it as the query allows. The constructor compiles the pattern and derives a literal needle and
 * whether matches stay on one line. `mayMatch` uses the needle to rule a file out by its raw
 * bytes. `forEachMatch` uses both to search only the lines that hold the needle, and falls back to
 * the whole text when `linesToMatch` gives no value. `ranges` collects what it visits. An empty
 * pattern or one that does not compile leaves the matcher unusable, and visits then succeed
 * without a match.
 */
#include "Core/Find/FileQueryMatcher.h"

#include "Core/Find/AsciiCaseFolding.h"
#include "Core/Find/CandidateFile.h"
#include "Core/Find/FileSearch.h"
#include "Core/Find/FindMatcher.h"

#include <algorithm>
#include <cstring>

namespace {

// Tests eight bytes at once by their top bits, which ASCII never sets; 19 bytes take two words and
// three single steps. `memcpy` is used because the data need not be aligned for a `quint64`.
bool isAscii(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word;
        std::memcpy(&word, data + at, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; at < size; ++at) {
        if (static_cast<unsigned char>(data[at]) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

FileQueryMatcher::FileQueryMatcher(const FileSearchQuery &query, std::function<bool()> isCancelled)
    : m_isCancelled(std::move(isCancelled))
{
    std::expected<FindPattern, FindError> compiled = FindPattern::compile(query.pattern, query.options);
    if (!compiled || compiled->isEmpty())
        return;
    m_pattern = std::move(*compiled);
    m_needle = FindEngine::literalNeedle(query.pattern, query.options);
    m_staysOnOneLine = staysOnOneLine(query);
    m_usable = true;
}

// Judges by the pattern's text alone and leans towards false: a needless false costs only the
// shortcut of `linesToMatch`, while a wrong true would lose matches that run across lines.
bool FileQueryMatcher::staysOnOneLine(const FileSearchQuery &query)
{
    const QStringView pattern = query.pattern;
    // Every character that ends a line for the engine, so that none typed into the query slips
    // through.
    static constexpr QStringView breaks = u"\n\r\v\f\u0085\u2028\u2029";
    if (std::any_of(pattern.begin(), pattern.end(), [](QChar c) { return breaks.contains(c); }))
        return false;
    if (!query.options.useRegex)
        return true;
    // A set such as "[^a]" can match a line break, "(?s)" lets "." match one, and a lookaround can
    // see past the line.
    if (pattern.contains(QLatin1Char('[')) || pattern.contains(u"(?"))
        return false;
    static constexpr QStringView oneLineEscapes = u"wdbBAzZG";
    for (qsizetype at = 0; at + 1 < pattern.size(); ++at) {
        if (pattern[at] != QLatin1Char('\\'))
            continue;
        // Letters and digits pass only if listed: "\s", "\W" and "\D" can all match a line break.
        // Escaped ASCII punctuation such as "\." stands for itself.
        const QChar escaped = pattern[at + 1];
        if (escaped.unicode() >= 0x80 || (escaped.isLetterOrNumber() && !oneLineEscapes.contains(escaped)))
            return false;
        // Steps over the escaped character, so that in "\\n" the second backslash is not taken for
        // the start of "\n".
        ++at;
    }
    return true;
}

// No value means the whole text must be searched; an empty list means no line holds the needle, so
// there is nothing to match. Positions found in the bytes are used in the text, which holds only
// when every character is one byte: hence the equal sizes and the ASCII check.
std::optional<QList<TextRange>> FileQueryMatcher::linesToMatch(QStringView text, QByteArrayView bytes) const
{
    if (!m_needle || !m_staysOnOneLine || bytes.size() != text.size() || !isAscii(bytes))
        return std::nullopt;
    const bool ignoringCase = !m_pattern.matchesCase();
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    QList<TextRange> lines;
    for (qsizetype at = FindEngine::indexOf(bytes, *m_needle, ignoringCase, 0); at >= 0;) {
        qsizetype start = at;
        while (start > 0 && !isBreak(bytes[start - 1]))
            --start;
        qsizetype end = at + m_needle->size();
        while (end < bytes.size() && !isBreak(bytes[end]))
            ++end;
        lines.append(TextRange::fromBounds(start, end));
        at = FindEngine::indexOf(bytes, *m_needle, ignoringCase, end);
    }
    return lines;
}

std::expected<void, FindError> FileQueryMatcher::forEachMatchIn(QStringView text, const QList<TextRange> &lines,
                                                                const std::function<bool(const FindMatcher &)> &visit) const
{
    // One matcher serves all the lines, so the time budget is for the file and does not start
    // afresh on each line.
    FindMatcher matcher(m_pattern, text, FindMatcher::Clock::now() + FindEngine::fileMatchBudget, m_isCancelled);
    // A visitor's false ends only the walk of the current line, so it is kept here to end the loop
    // over the lines as well.
    bool goOn = true;
    for (const TextRange &line : lines) {
        const auto walked = matcher.forEach(line, [&](const FindMatcher &at) {
            goOn = visit(at);
            return goOn;
        });
        if (!walked)
            return walked;
        if (!goOn)
            break;
    }
    return {};
}

std::expected<void, FindError> FileQueryMatcher::forEachMatch(QStringView text, QByteArrayView bytes,
                                                              const std::function<bool(const FindMatcher &)> &visit) const
{
    if (!m_usable)
        return {};
    if (const std::optional<QList<TextRange>> lines = linesToMatch(text, bytes))
        return forEachMatchIn(text, *lines, visit);
    return forEachMatch(text, visit);
}

// False rules the file out; true only means that it has to be decoded and searched.
bool FileQueryMatcher::mayMatch(QByteArrayView bytes) const
{
    // UTF-16 puts a zero beside every ASCII letter, so no ASCII needle shows in its bytes.
    if (!m_needle || CandidateFile::isUtf16(bytes))
        return true;
    if (m_pattern.matchesCase())
        return FindEngine::contains(bytes, *m_needle, false);
    const FindEngine::NeedleLook look = FindEngine::lookFor(bytes, *m_needle);
    // Ignoring case, a few characters beyond ASCII match an ASCII needle without holding its
    // bytes.
    return look.found || (look.beyondAscii && AsciiCaseFolding::mayFoldToAscii(bytes));
}

std::expected<void, FindError> FileQueryMatcher::forEachMatch(
    QStringView text, const std::function<bool(const FindMatcher &)> &visit) const
{
    if (!m_usable)
        return {};
    FindMatcher matcher(m_pattern, text, FindMatcher::Clock::now() + FindEngine::fileMatchBudget, m_isCancelled);
    return matcher.forEach(TextRange{0, text.size()}, visit);
}

std::expected<QList<TextRange>, FindError> FileQueryMatcher::ranges(QStringView text, qsizetype limit) const
{
    // With no bytes the sizes differ for any text that is not empty, so the whole text is
    // searched.
    return ranges(text, {}, limit);
}

std::expected<QList<TextRange>, FindError> FileQueryMatcher::ranges(QStringView text, QByteArrayView bytes,
                                                                   qsizetype limit) const
{
    QList<TextRange> found;
    const auto walked = forEachMatch(text, bytes, [&](const FindMatcher &at) {
        found.append(at.range());
        // A negative limit means no limit. With a limit of 2 the second match is kept and ends the
        // walk.
        return limit < 0 || found.size() < limit;
    });
    // An error discards the ranges found before it, so a caller never takes a partial list for a
    // full one.
    if (!walked)
        return std::unexpected(walked.error());
    return found;
}
