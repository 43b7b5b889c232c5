#include "Core/Find/FileQueryMatcher.h"

#include "Core/Find/CandidateFile.h"
#include "Core/Find/FileSearch.h"
#include "Core/Find/FindMatcher.h"

#include <cstring>

namespace {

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
    m_usable = true;
}

bool FileQueryMatcher::mayMatch(QByteArrayView bytes) const
{
    // UTF-16 puts a zero beside every ASCII letter, so no ASCII needle shows in its bytes.
    if (!m_needle || CandidateFile::isUtf16(bytes))
        return true;
    const bool ignoringCase = !m_pattern.matchesCase();
    if (FindEngine::contains(bytes, *m_needle, ignoringCase))
        return true;
    // Ignoring case, text beyond ASCII can match an ASCII query without holding its bytes: the
    // Kelvin sign matches "k", "ß" matches "ss", the ligature "ﬁ" matches "fi".
    return ignoringCase && !isAscii(bytes);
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
    QList<TextRange> found;
    const auto walked = forEachMatch(text, [&](const FindMatcher &at) {
        found.append(at.range());
        return limit < 0 || found.size() < limit;
    });
    if (!walked)
        return std::unexpected(walked.error());
    return found;
}
