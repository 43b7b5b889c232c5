/*
 * Runs FolderChangeCoalescer through scripted timelines, with time passed in as a value so that no
 * test has to wait. Changes are noted, held while more keep arriving, and handed out as one
 * combined change. Each scenario is a list of steps played in order on one coalescer, so a step
 * depends on what the earlier ones noted or took out.
 */
#include "Core/Folders/FolderChangeCoalescer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using Instant = FolderChangeCoalescer::Instant;

// Stands for "no change" in a step's value, as a raw kind set is compared as a number and -1 is
// none of those used here.
constexpr int none = -1;
constexpr int contents = 2;
// Includes the contents bit: 3 is 2 plus 1.
constexpr int both = 3;

// One call at `at` seconds: note `value` (a raw kind set), ask `deliverable` (expecting `value`
// as raw kinds, or none), or ask `checkDelay` (expecting `delay` seconds, or none when negative).
struct Step {
    char call;
    double at;
    int value = 0;
    double delay = 0;
};

Instant at(double seconds)
{
    // Rounds to the nearest clock tick. Cutting off instead could put a time such as 0.7 one tick
    // early and miss a limit it should just reach.
    return Instant() + std::chrono::round<Instant::duration>(std::chrono::duration<double>(seconds));
}

struct Scenario {
    const char *name;
    std::initializer_list<Step> steps;
};

TEST(FolderChangeCoalescerTest, HoldsBurstsBackAndKeepsDeliveriesApart)
{
    // A change is due 0.5 s after the last note but at most 3 s after the first, and not within
    // 1.5 s of the last delivery. In the steady stream the delivery at 3.0 blocks until 4.5. The
    // new burst began at 3.3, so its hold ends at 6.3, before the quiet period ending at 6.5. In
    // the last scenario the note at 9.1 would be due at 9.6, but the delivery at 9 moves that to
    // 10.5, which is 1.3 s after 9.2.
    const Scenario scenarios[] = {
        {"nothing pending gives nothing", {{'d', 10, none}, {'c', 10, 0, -1}}},
        {"one event goes after the quiet period",
         {{'n', 0, contents}, {'c', 0, 0, 0.5}, {'d', 0.49, none}, {'d', 0.5, contents}, {'c', 0.5, 0, -1}}},
        {"a second event 0.2 s later moves the delivery to 0.5 s after it",
         {{'n', 0, contents}, {'n', 0.2, contents}, {'d', 0.5, none}, {'c', 0.5, 0, 0.2}, {'d', 0.7, contents}}},
        {"kinds add up within a burst", {{'n', 0, contents}, {'n', 0.1, both}, {'n', 0.2, contents}, {'d', 0.7, both}}},
        {"a burst that never falls quiet goes after 3 s",
         {{'n', 0, contents}, {'n', 0.3, contents}, {'n', 0.6, contents}, {'n', 0.9, contents}, {'n', 1.2, contents},
          {'n', 1.5, contents}, {'n', 1.8, contents}, {'n', 2.1, contents}, {'n', 2.4, contents}, {'n', 2.7, contents},
          {'c', 2.7, 0, 0.3}, {'d', 2.99, none}, {'d', 3.0, contents}}},
        {"deliveries stay 1.5 s apart",
         {{'n', 0, contents}, {'d', 0.5, contents}, {'n', 0.6, both}, {'d', 1.1, none}, {'c', 1.1, 0, 0.9},
          {'d', 1.99, none}, {'d', 2.0, both}}},
        {"the next burst of a steady stream waits for its own hold",
         {{'n', 0, contents}, {'d', 3.0, contents}, {'n', 3.3, contents}, {'n', 3.6, contents}, {'n', 4.2, contents},
          {'d', 4.5, none}, {'n', 4.5, contents}, {'c', 4.5, 0, 0.5}, {'n', 6.0, contents}, {'d', 6.29, none},
          {'d', 6.3, contents}}},
        {"a check never lies in the past",
         {{'n', 0, contents}, {'c', 9, 0, 0}, {'d', 9, contents}, {'n', 9.1, contents}, {'c', 9.2, 0, 1.3}}},
    };
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A fresh one for each scenario, so no earlier delivery delays the first burst.
        FolderChangeCoalescer coalescer = FolderChangeCoalescer::forWorkspace();
        for (const Step &step : scenario.steps) {
            SCOPED_TRACE(std::string(1, step.call) + " at " + std::to_string(step.at));
            switch (step.call) {
            case 'n':
                coalescer.note(FolderChange{step.value}, at(step.at));
                break;
            case 'd': {
                // Taking a change also clears it: in the second scenario a check right after the
                // delivery at 0.5 finds nothing pending.
                const auto change = coalescer.deliverable(at(step.at));
                EXPECT_EQ(change ? change->rawValue : none, step.value);
                break;
            }
            default: {
                const auto delay = coalescer.checkDelay(at(step.at));
                // A negative delay in the table means that no check is needed, while 0 means one
                // is due now. The test stops on a mismatch.
                ASSERT_EQ(delay.has_value(), step.delay >= 0);
                if (delay) {
                    // The times come from decimal fractions, so a tiny difference is allowed.
                    EXPECT_NEAR(delay->count(), step.delay, 1e-9);
                }
            }
            }
        }
    }
}

TEST(FolderChangeCoalescerTest, CopiesHoldTheirOwnBursts)
{
    const FolderChangeCoalescer workspace = FolderChangeCoalescer::forWorkspace();
    EXPECT_EQ(workspace.quietPeriod().count(), 0.5);
    EXPECT_EQ(workspace.maximumHold().count(), 3.0);
    EXPECT_EQ(workspace.minimumInterval().count(), 1.5);
    FolderChangeCoalescer first = workspace;
    first.note(FolderChange::contents(), at(0));
    // Copied from the untouched original after first has noted its change, so it must start with
    // nothing pending.
    FolderChangeCoalescer second = workspace;
    EXPECT_TRUE(second.pending().isEmpty());
    EXPECT_FALSE(second.deliverable(at(5)).has_value());
    // At 5 s both the quiet period and the longest hold are over, so the change comes out
    // whichever applies.
    EXPECT_EQ(first.deliverable(at(5)), FolderChange::contents());
}

} // namespace
