/*
 * Reads the calling thread's own processor time, so readings from different threads are not
 * comparable.
 */
#include "Platform/ThreadClock.h"

#include <ctime>

ThreadClock::time_point ThreadClock::now() noexcept
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time_point(std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
}
