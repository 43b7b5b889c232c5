/*
 * Checks the mapping between paragraphs and the rows they take, in both directions, against a
 * plain vector of row counts. One test looks at how few paragraphs the map stores while nearly all
 * have the default count. The other makes the same random edits to the map and to the vector and
 * compares the two after each edit. The comparison keeps its own running sum of rows, so the
 * expected answers do not depend on the map.
 */
#include "Text/TextLayoutRowMap.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace {

// The map against a plain list of row counts: every answer it gives, for every paragraph and
// every row (each of a few rows when the text is long).
void expectSameAs(const TextLayoutRowMap &map, const std::vector<int> &rows)
{
    const auto count = qsizetype(rows.size());
    ASSERT_EQ(map.paragraphCount(), count);
    ASSERT_EQ(map.totalRows(), std::accumulate(rows.begin(), rows.end(), qsizetype(0)));
    const qsizetype step = count > 4000 ? 97 : 1;
    qsizetype start = 0;
    for (qsizetype p = 0; p < count; ++p) {
        if (p % step == 0 || p == count - 1) {
            ASSERT_EQ(map.rows(p), rows[size_t(p)]) << "paragraph " << p;
            ASSERT_EQ(map.rowOf(p), start) << "paragraph " << p;
            for (qsizetype row = start; row < start + rows[size_t(p)]; ++row) {
                qsizetype startRow = -1;
                ASSERT_EQ(map.paragraphAtRow(row, &startRow), p) << "row " << row;
                ASSERT_EQ(startRow, start) << "row " << row;
            }
        }
        // Paragraphs that are skipped still add their rows, or start would be wrong for the next
        // one checked.
        start += rows[size_t(p)];
    }
    // One past the last paragraph may be asked for as well, and gives the total number of rows.
    EXPECT_EQ(map.rowOf(count), start);
    // Rows past the end fall in the last paragraph.
    qsizetype startRow = -1;
    EXPECT_EQ(map.paragraphAtRow(start + 10, &startRow), std::max<qsizetype>(count - 1, 0));
}

TEST(TextLayoutRowMapTest, ANewMapStoresNoParagraphAndAnswersForAll)
{
    TextLayoutRowMap map;
    map.reset(6'000'000, 1);
    EXPECT_EQ(map.storedCount(), 0);
    EXPECT_EQ(map.totalRows(), 6'000'000);
    EXPECT_EQ(map.rowOf(4'321'000), 4'321'000);
    qsizetype startRow = -1;
    EXPECT_EQ(map.paragraphAtRow(5'999'999, &startRow), 5'999'999);
    EXPECT_EQ(startRow, 5'999'999);
    // A paragraph keeping its count and lines typed near the top store nothing further down.
    map.setRows(5'000'000, 1);
    map.setRows(10, 3);
    map.replace(20, 1, 4, 1);
    // The 11 are paragraphs 0 to 10, up to the one that differs. The total grows by 2 for the
    // three rows of paragraph 10 and by 3 for one line replaced by four; the last paragraph,
    // 6000002, then lies at row 6000004.
    EXPECT_EQ(map.storedCount(), 11);
    EXPECT_EQ(map.totalRows(), 6'000'005);
    EXPECT_EQ(map.paragraphAtRow(6'000'004), 6'000'002);
}

TEST(TextLayoutRowMapTest, EditsGiveTheAnswersOfAPlainList)
{
    for (const qsizetype count : {0, 1, 700, 5000}) {
        for (const int defaultRows : {1, 2}) {
            SCOPED_TRACE(testing::Message() << count << " paragraphs of " << defaultRows);
            // The seed comes from the two loop values alone, so a failure repeats: 700 paragraphs
            // of 2 rows use 2102.
            std::mt19937 random{unsigned(count * 3 + defaultRows)};
            TextLayoutRowMap map;
            map.reset(count, defaultRows);
            std::vector<int> rows(size_t(count), defaultRows);
            expectSameAs(map, rows);
            // An ASSERT inside the helper leaves only the helper, so HasFailure is what ends the
            // steps after a mismatch.
            for (int step = 0; step < 120 && !HasFailure(); ++step) {
                const auto size = qsizetype(rows.size());
                const qsizetype at = size > 0 ? qsizetype(random() % quint32(size)) : 0;
                switch (random() % 3) {
                case 0:
                    if (size > 0) {
                        // Mostly the usual count, sometimes a wrapped or long paragraph.
                        const int value = random() % 2 ? defaultRows : int(random() % 7) + 1;
                        map.setRows(at, value);
                        rows[size_t(at)] = value;
                    }
                    break;
                case 1: {
                    // Clamped to the end of the list: at paragraph 698 of 700, a draw of 3 becomes
                    // 2. With an empty list nothing is removed, and the insertion can fill it
                    // again.
                    const qsizetype removed = std::min<qsizetype>(random() % 4, size - at);
                    const qsizetype inserted = random() % 4;
                    const int value = random() % 3 ? defaultRows : 3;
                    map.replace(at, removed, inserted, value);
                    rows.erase(rows.begin() + at, rows.begin() + at + removed);
                    rows.insert(rows.begin() + at, size_t(inserted), value);
                    break;
                }
                default: {
                    // Puts up to three paragraphs back to the default count by an edit that keeps
                    // the number of paragraphs.
                    const qsizetype removed = std::min<qsizetype>(random() % 3 + 1, size - at);
                    map.replace(at, removed, removed, defaultRows);
                    std::fill_n(rows.begin() + at, removed, defaultRows);
                    break;
                }
                }
                SCOPED_TRACE(step);
                expectSameAs(map, rows);
            }
        }
    }
}

} // namespace
