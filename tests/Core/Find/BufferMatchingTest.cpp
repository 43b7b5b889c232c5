/*
 * Compares the chunked, time-limited matcher with FindEngine, which serves as the reference for
 * the same text and query. The text is built so that matches lie across chunk ends, where a
 * chunked search could lose or double them. Collected batches, the total, and the steps forward
 * and back must all equal the engine's answers. A second test checks that an expired deadline and
 * a cancel request both end a search with an error that counts as running out of time.
 */
#include "Core/Find/BufferMatching.h"
#include "Core/Find/FindEngine.h"
#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using BufferMatching::Limits;

// The letters fill the fields by position, in the order c, w, r, a, s.
FindOptions optionsOf(const char *flags)
{
    const QByteArray set(flags);
    return FindOptions{set.contains('c'), set.contains('w'), set.contains('r'), set.contains('a'), set.contains('s')};
}

FindPattern compiledPattern(const QString &query, const FindOptions &options)
{
    // A query that fails to compile becomes a default pattern here, so the queries in these tests
    // have to be valid ones.
    return FindPattern::compile(query, options).value_or(FindPattern());
}

// Three chunks and a bit, with runs that self-overlap lying across each chunk's end.
QString textAcrossChunks()
{
    // The length is taken from the matcher itself, so the runs stay on the chunk ends if it
    // changes.
    const qsizetype chunk = BufferMatching::chunkLength;
    QString text(chunk * 3 + 100, u'.');
    // Around each end the 11 units from end - 5 to end + 5 become "aabaabaabaa", with a "b" at
    // offsets -3, 0 and 3. The remainder of a negative number is zero for multiples of three, so
    // the pattern holds on both sides. An "aab" thus starts two units before the end and finishes
    // on the far side.
    for (const qsizetype end : {chunk, chunk * 2, chunk * 3})
        for (qsizetype at = end - 5; at < end + 6; ++at)
            text[at] = (at - end) % 3 == 0 ? u'b' : u'a';
    // Puts "X" on the last unit of the first chunk and "y" on the first unit of the second, which
    // turns that run into "aabaXyaabaa".
    text.replace(chunk - 1, 2, u"Xy"_qs);
    return text;
}

struct ChunkMatchCase {
    const char *query;
    const char *flags;
};

// The chunks of plain text are an implementation matter: whatever lies across their ends,
// the matches are the engine's own.
TEST(BufferMatching, FindsWhatTheEngineFindsAcrossChunks)
{
    const QString text = textAcrossChunks();
    const qsizetype chunk = BufferMatching::chunkLength;
    const ChunkMatchCase cases[] = {{"aa", ""}, {"aab", ""}, {"Xy", "c"}, {"xY", ""}, {"a+b", "r"}, {"ba", "w"}};
    for (const ChunkMatchCase &testCase : cases) {
        const QString query = QString::fromLatin1(testCase.query);
        const FindOptions options = optionsOf(testCase.flags);
        SCOPED_TRACE(std::string(testCase.query) + " / " + testCase.flags);
        // The limit of a million is there to be out of the way, so both sides list their matches
        // in full.
        const FindEngine::RangeList expected = FindEngine::matches(text, query, options, std::nullopt, 1'000'000);
        ASSERT_TRUE(expected.has_value());
        QList<TextRange> batched;
        int batches = 0;
        const std::expected<qsizetype, FindError> total = BufferMatching::collect(
            text, compiledPattern(query, options), std::nullopt, 1'000'000, Limits::wholeBudget(), true,
            std::chrono::milliseconds(0), [&](QList<TextRange> found, qsizetype count) {
                // The count passed along is the running total including this batch, not the size
                // of the batch.
                batched += found;
                EXPECT_EQ(count, batched.size());
                ++batches;
            });
        ASSERT_TRUE(total.has_value());
        EXPECT_EQ(batched, *expected);
        EXPECT_EQ(*total, expected->size());
        // The closing call comes even when nothing matched, so a query without matches still gives
        // one batch.
        EXPECT_EQ(batches, expected->size() + 1) << "with no wait between batches, one a match and one at the end";

        // The engine reads wrapping from its options while the matcher takes it as an argument; it
        // is switched on here to agree with the true passed below.
        const FindOptions wrapping{options.matchCase, options.wholeWord, options.useRegex, true, false};
        const FindPattern pattern = compiledPattern(query, options);
        // The carets cover the start, a place inside the run at the first chunk end, one inside
        // the run at the second, and the end of the text.
        for (const qsizetype caret : {qsizetype(0), chunk - 3, chunk * 2 + 1, text.size()}) {
            // Tries a bare caret and a two-unit selection ending at it; for caret 0 the start is
            // held at 0, giving {0, 2}.
            for (const TextRange selection : {TextRange{caret, 0}, TextRange{std::max<qsizetype>(0, caret - 2), 2}}) {
                EXPECT_EQ(BufferMatching::findNext(text, pattern, true, selection, std::nullopt, Limits::wholeBudget()),
                          FindEngine::findNext(text, query, wrapping, selection, std::nullopt))
                    << caret;
                EXPECT_EQ(BufferMatching::findPrevious(text, pattern, true, selection.location, std::nullopt,
                                                       Limits::wholeBudget()),
                          FindEngine::findPrevious(text, query, wrapping, selection.location, std::nullopt))
                    << caret;
            }
        }
    }
}

TEST(BufferMatching, StopsWhenItsSliceRunsOutOrItIsCancelled)
{
    const QString text = textAcrossChunks();
    // The text has no "z", so neither a match nor the limit of 10 can end this search before the
    // clock does.
    const FindPattern plain = compiledPattern(u"zzz"_qs, {});
    // The deadline is the present moment, which has passed by the time the search looks at it.
    const Limits past{BufferMatching::Clock::now(), {}};
    const std::expected<qsizetype, FindError> late =
        BufferMatching::collect(text, plain, std::nullopt, 10, past, false, std::nullopt, {});
    ASSERT_FALSE(late.has_value());
    EXPECT_TRUE(BufferMatching::ranOutOfTime(late.error()));

    // Cancellation is asked for from the first check on. It is reported through the same error
    // test as a timeout, so a caller cannot tell the two apart by ranOutOfTime alone.
    const Limits cancelled = Limits::wholeBudget([] { return true; });
    const FindPattern slow = compiledPattern(u"(a+)+$"_qs, optionsOf("r"));
    const QString catastrophic = QString(64, u'a') + u"b\n"_qs;
    const std::expected<qsizetype, FindError> stopped =
        BufferMatching::collect(catastrophic, slow, std::nullopt, 10, cancelled, false, std::nullopt, {});
    ASSERT_FALSE(stopped.has_value());
    EXPECT_TRUE(BufferMatching::ranOutOfTime(stopped.error()));
}

} // namespace
