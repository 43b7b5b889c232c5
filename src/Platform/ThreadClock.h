#pragma once

#include <chrono>

// The processor time the calling thread has had, as a steady chrono clock. A budget of work
// measured with it means the same on an idle machine and on one where other programs hold the
// processors: a thread that waits for its turn spends none of it.
struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};
