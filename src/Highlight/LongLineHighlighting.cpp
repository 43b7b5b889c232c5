/*
 * Colours very long lines piece by piece. A line's record holds checkpoints, offsets with the
 * tokenizer state there, that cut it into segments which can be scanned alone. `paint` extends the
 * verified checkpoints towards the visible window while the pass's budget lasts, then paints the
 * segments in reach that are not painted yet. `edited` moves the records along with the text and
 * leaves later checkpoints unverified until a scan confirms or replaces them. `beginPass` has to
 * come before a round of `paint` calls, which share its budget.
 */
#include "Highlight/LongLineHighlighting.h"

#include <algorithm>
#include <iterator>

namespace {

// Units read past a segment's end, so that a token whose kind depends on what follows it (a
// JSON key before its colon) is told apart at the segment's end as within the line.
constexpr qint64 lookahead = 256;

} // namespace

void LongLineHighlighting::beginPass()
{
    m_wantsAnotherPass = false;
    m_budget = scanBudget;
}

void LongLineHighlighting::paint(qint64 line, TextRange content, LineState entry, TextRange window,
                                 const Tokenizer &tokenizer, const Read &read, const Paint &paint)
{
    Line &record = lineFor(line, content, entry);
    const Scan scan{tokenizer, read, content.location};
    // The window in offsets from the line's start, one segment wider on either side and held
    // inside the line.
    const qint64 from = std::clamp<qint64>(window.location - content.location - segmentLength, 0, content.length);
    const qint64 to = std::clamp<qint64>(window.end() - content.location + segmentLength, 0, content.length);
    // What is verified by now is still painted below; the rest waits for another pass.
    if (!reach(record, to, scan))
        m_wantsAnotherPass = true;
    // Finds the segment that holds `from`: with checkpoints at 0, 1000 and 2000 and `from` at
    // 1500, `after` is the third and `first` is 1. The checkpoint at 0 is never past `from`, so
    // the subtraction does not wrap.
    const auto after = std::upper_bound(record.checkpoints.begin(), record.checkpoints.begin() + qsizetype(record.verified),
                                        from, [](qint64 value, const Checkpoint &c) { return value < c.offset; });
    const size_t first = size_t(std::distance(record.checkpoints.begin(), after)) - 1;
    for (size_t k = first; k < record.verified; ++k) {
        if (k > first && record.checkpoints[k].offset >= to)
            break;
        // A segment whose end is not confirmed is left alone, since the next scan may put that end
        // elsewhere.
        const bool endKnown = k + 1 < record.verified || (record.verified == record.checkpoints.size() && record.complete);
        if (endKnown && !record.painted[k])
            paintSegment(record, k, scan, paint);
    }
}

// A different entry state or length makes the record useless and starts a new one. An edit that
// keeps the length does not show here, so `edited` must report it.
LongLineHighlighting::Line &LongLineHighlighting::lineFor(qint64 line, TextRange content, LineState entry)
{
    auto it = m_lines.find(line);
    if (it != m_lines.end() && (it->second.entry != entry || it->second.length != content.length))
        it = m_lines.erase(it);
    // After an erase the iterator stands on the next line's record, hence the second test.
    if (it == m_lines.end() || it->first != line) {
        Line record;
        record.entry = entry;
        record.length = content.length;
        record.checkpoints.push_back(Checkpoint{0, entry});
        record.painted.push_back(false);
        it = m_lines.insert_or_assign(line, std::move(record)).first;
    }
    return it->second;
}

bool LongLineHighlighting::reach(Line &record, qint64 offset, const Scan &scan)
{
    for (;;) {
        const bool known = record.verified == record.checkpoints.size() && record.complete;
        // Strictly past `offset`, so that the segment holding it has a verified end too.
        if (known || record.checkpoints[record.verified - 1].offset > offset)
            return true;
        // Looked at before a scan, not during it, so the last scan may take the budget below zero.
        if (m_budget <= 0)
            return false;
        adopt(record, nextCheckpoint(record, scan));
    }
}

// Scans from the last verified checkpoint to the last token start within a segment's length
// (the old checkpoint there, moved by an edit, when a token still starts at it), and the state
// the scanner is in at that point.
LongLineHighlighting::Checkpoint LongLineHighlighting::nextCheckpoint(const Line &record, const Scan &scan)
{
    const Checkpoint from = record.checkpoints[record.verified - 1];
    const qint64 nominal = from.offset + segmentLength;
    // The rest becomes the last segment, at most `lookahead` units longer than the usual length.
    // `adopt` does not store this state: the offset alone tells it that the line is done.
    if (nominal + lookahead >= record.length)
        return Checkpoint{record.length, LineState::normal};
    const qint64 windowEnd = nominal + lookahead;
    const qint64 expected
        = record.verified < record.checkpoints.size() ? record.checkpoints[record.verified].offset : -1;
    const qint64 base = scan.lineStart + from.offset;
    const QStringView units = scan.read(TextRange{base, windowEnd - from.offset});
    qint64 cut = -1;
    bool expectedStarts = false;
    scan.tokenizer.tokenize(units, base, from.state, false, [&](TextRange range, TokenKind) {
        const qint64 start = range.location - scan.lineStart;
        // A token at the segment's own start is no cut, as it would leave the segment empty.
        if (start > from.offset && start <= nominal)
            cut = start;
        expectedStarts = expectedStarts || start == expected;
    });
    // Preferred even when it lies past `nominal`, because meeting an old checkpoint lets `adopt`
    // keep those after it.
    if (expectedStarts)
        cut = expected;
    if (cut < 0) {
        // One token longer than a segment: cut inside it, though not between a surrogate pair.
        cut = nominal;
        if (units[cut - from.offset].isLowSurrogate())
            ++cut;
    }
    // The first scan ran on into the lookahead, so the state at the cut takes a second scan that
    // stops there.
    const LineState state
        = scan.tokenizer.tokenize(units.first(cut - from.offset), base, from.state, false, [](TextRange, TokenKind) {});
    // Both scans are charged: a cut 1,000 units into a window of 1,300 costs 2,300.
    m_budget -= (windowEnd - from.offset) + (cut - from.offset);
    return Checkpoint{cut, state};
}

void LongLineHighlighting::adopt(Line &record, const Checkpoint &next)
{
    if (record.verified < record.checkpoints.size() && record.checkpoints[record.verified] == next) {
        // The scan came out where it did before the edit: the rest of the line stands.
        record.verified = record.checkpoints.size();
        return;
    }
    // The old checkpoints from here on no longer fit. `painted` has one entry per checkpoint, so
    // the two are cut together.
    record.checkpoints.resize(record.verified);
    record.painted.resize(record.verified);
    // The line's end gets no checkpoint, since checkpoints mark segment starts.
    if (next.offset >= record.length) {
        record.complete = true;
        return;
    }
    // May still be true from before an edit, though the end has now to be reached again.
    record.complete = false;
    record.checkpoints.push_back(next);
    record.painted.push_back(false);
    record.verified = record.checkpoints.size();
}

// For the last checkpoint this is the line's length, which is the segment's true end only once the
// record is complete; `paint` checks that first.
qint64 LongLineHighlighting::segmentEnd(const Line &record, size_t segment)
{
    return segment + 1 < record.checkpoints.size() ? record.checkpoints[segment + 1].offset : record.length;
}

void LongLineHighlighting::paintSegment(Line &record, size_t segment, const Scan &scan, const Paint &paint)
{
    const Checkpoint &from = record.checkpoints[segment];
    const qint64 start = scan.lineStart + from.offset;
    const qint64 end = scan.lineStart + segmentEnd(record, segment);
    const qint64 readEnd = scan.lineStart + std::min(record.length, segmentEnd(record, segment) + lookahead);
    m_tokens.clear();
    scan.tokenizer.tokenize(scan.read(TextRange::fromBounds(start, readEnd)), start, from.state, true,
                            [&](TextRange range, TokenKind kind) {
                                // With `end` at 1000, a token from 990 to 1010 is cut to 990–1000,
                                // and one starting at 1000 is left to the next segment.
                                if (kind != TokenKind::plain && range.location < end)
                                    m_tokens.push_back(Tokenizer::Token{
                                        TextRange::fromBounds(range.location, std::min(range.end(), end)), kind});
                            });
    paint(TextRange::fromBounds(start, end), m_tokens);
    record.painted[segment] = true;
}

void LongLineHighlighting::edited(qint64 first, qint64 lastOld, qint64 lineDelta, qint64 lineStart, qint64 at,
                                  qint64 oldLength, qint64 newLength)
{
    if (lineDelta == 0 && first == lastOld) {
        const auto it = m_lines.find(first);
        if (it != m_lines.end())
            editLine(it->second, at - lineStart, oldLength, newLength);
        return;
    }
    // An edit across lines drops the records of the lines it touched; they are scanned afresh when
    // next painted.
    m_lines.erase(m_lines.lower_bound(first), m_lines.upper_bound(lastOld));
    if (lineDelta == 0)
        return;
    std::vector<std::pair<qint64, Line>> moved;
    for (auto it = m_lines.upper_bound(lastOld); it != m_lines.end(); it = m_lines.erase(it))
        moved.emplace_back(it->first + lineDelta, std::move(it->second));
    for (auto &[line, record] : moved)
        m_lines.insert_or_assign(line, std::move(record));
}

// Checkpoints before the edit hold; those after it move with the text and wait to be
// confirmed by a scan. The segment that holds the unit before the edit is coloured again:
// the edited text may join the token before it.
void LongLineHighlighting::editLine(Line &record, qint64 at, qint64 oldLength, qint64 newLength)
{
    // Replacing 10 units at 100 by 4 gives a delta of -6: a checkpoint at 99 stays, one at 105
    // goes, and one at 110 moves to 104.
    const qint64 delta = newLength - oldLength;
    const qint64 anchor = std::max<qint64>(at - 1, 0);
    std::vector<Checkpoint> checkpoints;
    std::vector<bool> painted;
    size_t before = 0;
    for (size_t k = 0; k < record.checkpoints.size(); ++k) {
        const Checkpoint &c = record.checkpoints[k];
        if (c.offset <= anchor) {
            ++before;
            checkpoints.push_back(c);
        } else if (c.offset >= at + oldLength) {
            checkpoints.push_back(Checkpoint{c.offset + delta, c.state});
        } else {
            continue;
        }
        painted.push_back(record.painted[k]);
    }
    // `before` is at least 1, because the checkpoint at 0 is never past `anchor`.
    painted[before - 1] = false;
    record.checkpoints = std::move(checkpoints);
    record.painted = std::move(painted);
    // Can only go down, so checkpoints still unconfirmed from an earlier edit stay so.
    record.verified = std::min(record.verified, before);
    // Kept in step, or `lineFor` would see another length and throw the record away.
    record.length += delta;
}

// The checkpoints stay, so painting again needs no new search for segment starts.
void LongLineHighlighting::forgetPainting(qint64 line)
{
    const auto it = m_lines.find(line);
    if (it != m_lines.end())
        std::fill(it->second.painted.begin(), it->second.painted.end(), false);
}

void LongLineHighlighting::forgetPainting()
{
    for (auto &[line, record] : m_lines)
        std::fill(record.painted.begin(), record.painted.end(), false);
}

// Drops the checkpoints too, so the next `paint` scans from the start of its line.
void LongLineHighlighting::clear()
{
    m_lines.clear();
}

std::vector<qint64> LongLineHighlighting::segmentStarts(qint64 line) const
{
    std::vector<qint64> starts;
    const auto it = m_lines.find(line);
    if (it == m_lines.end())
        return starts;
    // Stops at the verified ones; those moved by an edit may not be token starts any more.
    for (size_t k = 0; k < it->second.verified; ++k)
        starts.push_back(it->second.checkpoints[k].offset);
    return starts;
}
