/*
 * Finds a pattern in one text, by plain substring search where that gives the same matches and
 * otherwise with ICU's regular expression engine, which a deadline and a cancel check can stop.
 * The constructor chooses once, and the other methods follow m_plainText or m_matcher. limitTo()
 * sets the region and starts over, findNext() and matchAtStart() look for a match, and range() and
 * match() read the last one, so they need a find that succeeded.
 */
#include "Core/Find/FindMatcher.h"

#include <algorithm>

namespace {

UBool U_CALLCONV continueAfterSteps(const void *context, int32_t)
{
    // Returning false makes ICU stop the match. The cast is needed because ICU hands the context
    // back as const, while expired() writes to it.
    return !static_cast<FindMatcher::Deadline *>(const_cast<void *>(context))->expired();
}

// Called before every start position tried; the clock is read at every 1024th only.
UBool U_CALLCONV continueBeforeAttempt(const void *context, int64_t)
{
    auto *deadline = static_cast<FindMatcher::Deadline *>(const_cast<void *>(context));
    // Between clock reads, at attempts 1025 to 2047 for instance, a deadline already marked as
    // passed still stops the search.
    if ((++deadline->attempts & 1023u) != 0)
        return !deadline->passed;
    return !deadline->expired();
}

bool hasSurrogates(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar unit) { return unit.isSurrogate(); });
}

// True when a plain search for `pattern`'s text finds exactly what the expression engine
// would. Matching case, that is any text without surrogates (which can match no half of a
// pair). Ignoring case, only ASCII in ASCII: there simple and full case folding agree, where
// elsewhere the engine's full folding lets "ss" match "ß" and "k" match the Kelvin sign.
bool plainSearchMatchesEngine(const FindPattern &pattern, QStringView text)
{
    const QString &query = pattern.plainText();
    if (query.isEmpty() || hasSurrogates(query))
        return false;
    return pattern.matchesCase() || (QtPrivate::isAscii(query) && QtPrivate::isAscii(text));
}

} // namespace

bool FindMatcher::Deadline::expired()
{
    // Once passed it stays so, and neither the clock nor isCancelled is asked again. An empty
    // isCancelled is skipped, since calling it would throw.
    if (!passed && (Clock::now() >= at || (isCancelled && isCancelled())))
        passed = true;
    return passed;
}

// The Deadline lives on the heap because ICU keeps a bare pointer to it, which has to stay valid
// wherever the matcher object is moved.
FindMatcher::FindMatcher(const FindPattern &pattern, QStringView text, Clock::time_point deadline,
                         std::function<bool()> isCancelled)
    : m_text(text), m_deadline(std::make_unique<Deadline>(Deadline{deadline, std::move(isCancelled)}))
{
    if (pattern.isEmpty())
        return;
    if (plainSearchMatchesEngine(pattern, text)) {
        m_plainText.emplace(pattern.plainText(), pattern.matchesCase() ? Qt::CaseSensitive : Qt::CaseInsensitive);
        limitTo(TextRange{0, text.size()});
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads the caller's characters in place, so they have to outlive the matcher.
    m_utext.reset(utext_openUChars(nullptr, text.utf16(), int64_t(text.size()), &status));
    m_matcher.reset(pattern.regex()->matcher(status));
    if (U_FAILURE(status) || !m_utext || !m_matcher)
        return;
    m_matcher->reset(m_utext.get());
    // ICU calls do nothing when status already holds a failure, so one check after both is enough.
    m_matcher->setMatchCallback(continueAfterSteps, m_deadline.get(), status);
    m_matcher->setFindProgressCallback(continueBeforeAttempt, m_deadline.get(), status);
    if (U_SUCCESS(status))
        limitTo(TextRange{0, text.size()});
}

void FindMatcher::limitTo(TextRange range)
{
    if (m_plainText) {
        m_region = range;
        // Location -1 means nothing found yet, so the next findNext() begins at the region's
        // start.
        m_found = TextRange{-1, 0};
        m_usable = range.fitsIn(m_text.size());
        return;
    }
    if (!m_matcher || !range.fitsIn(m_text.size())) {
        m_usable = false;
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    m_matcher->region(range.location, range.end(), status);
    // Transparent bounds let \b and lookarounds see past the region: in "catalog" limited to 0–3,
    // \bcat\b doesn't match. Without anchoring bounds, ^ and $ don't match merely at the region's
    // edges.
    m_matcher->useTransparentBounds(true);
    m_matcher->useAnchoringBounds(false);
    m_usable = U_SUCCESS(status);
}

std::expected<bool, FindError> FindMatcher::findNext()
{
    if (!m_usable)
        return false;
    // Goes on from the end of the last match, so matches don't overlap: "aa" in "aaaa" is found at
    // 0 and 2. The plain text is never empty, so each match moves forward.
    if (m_plainText)
        return findPlainText(m_found.location < 0 ? m_region.location : m_found.end(), m_region.end());
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m_matcher->find(status);
    return outcome(found, status);
}

std::expected<bool, FindError> FindMatcher::matchAtStart()
{
    if (!m_usable)
        return false;
    if (m_plainText) {
        // The window is one pattern long, so the rest of the region isn't scanned: from 10, a
        // pattern of 3 is sought in 10–13 only.
        const qsizetype end = std::min(m_region.end(), m_region.location + m_plainText->pattern().size());
        return findPlainText(m_region.location, end) && m_found.location == m_region.location;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m_matcher->lookingAt(status);
    return outcome(found, status);
}

std::expected<bool, FindError> FindMatcher::outcome(bool found, UErrorCode status) const
{
    if (U_SUCCESS(status))
        return found;
    // A stop asked for by the callbacks counts as too long, as does any other failure once the
    // deadline has passed; the rest are reported as too complex.
    if (status == U_REGEX_STOPPED_BY_CALLER || status == U_REGEX_TIME_OUT || m_deadline->passed)
        return std::unexpected(tookTooLongError());
    return std::unexpected(FindError{FindError::Code::tooComplex,
                                     QStringLiteral("The regular expression is too complex for this text")});
}

FindError FindMatcher::tookTooLongError()
{
    return FindError{FindError::Code::tookTooLong, QStringLiteral("The search took too long and was stopped")};
}

bool FindMatcher::findPlainText(qsizetype from, qsizetype end)
{
    // Cutting the text at `end` keeps a match from running past it, while positions still count
    // from the start of the whole text.
    const qsizetype at = m_plainText->indexIn(m_text.first(end), from);
    if (at < 0)
        return false;
    m_found = TextRange{at, m_plainText->pattern().size()};
    return true;
}

TextRange FindMatcher::range() const
{
    if (m_plainText)
        return m_found;
    UErrorCode status = U_ZERO_ERROR;
    const int64_t start = m_matcher->start64(status);
    const int64_t end = m_matcher->end64(status);
    return U_SUCCESS(status) ? TextRange::fromBounds(start, end) : TextRange{};
}

FindMatch FindMatcher::match() const
{
    if (m_plainText)
        return FindMatch{{m_found}};
    FindMatch found;
    const int32_t count = m_matcher->groupCount();
    // groupCount() leaves out group 0, the whole match, hence <=. ICU gives start -1 for a group
    // that took no part.
    for (int32_t group = 0; group <= count; ++group) {
        UErrorCode status = U_ZERO_ERROR;
        const int64_t start = m_matcher->start64(group, status);
        const int64_t end = m_matcher->end64(group, status);
        found.groups.append(U_SUCCESS(status) && start >= 0 ? TextRange::fromBounds(start, end) : TextRange{-1, 0});
    }
    return found;
}
