#include "Core/Plugins/PluginTimeShare.h"

#include <gtest/gtest.h>

namespace {

// Calls as (ended at, ran for) in milliseconds, and whether the share is past its limit after
// the last of them.
TEST(PluginTimeShareTest, CountsTheCallsOfTheLastTenSecondsAgainstHalfOfThem)
{
    const struct {
        const char *what;
        std::vector<std::pair<qint64, qint64>> calls;
        bool exceeded;
    } rows[] = {
        {"half exactly", {{2'000, 2'500}, {6'000, 2'500}}, false},
        {"just past half", {{2'000, 2'500}, {6'000, 2'501}}, true},
        {"a busy timer under every call's budget", {{4'500, 4'500}, {9'001, 4'500}}, true},
        {"busy long ago", {{1'000, 4'900}, {11'000, 200}, {12'000, 200}}, false},
        {"many short calls", std::vector<std::pair<qint64, qint64>>(101, {9'000, 50}), true},
    };
    for (const auto &row : rows) {
        PluginTimeShare share;
        for (const auto &[endedAt, ran] : row.calls)
            share.add(endedAt, ran);
        EXPECT_EQ(share.isExceeded(), row.exceeded) << row.what;
    }
}

} // namespace
