#include "Platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// A signal may land between a failed call and the read of its errno. Once the event loop has
// fallen behind, the handler's own write fails too (the pipe is full), and the interrupted code
// must still see its errno. Run in a child, since the handlers stay for the whole process.
TEST(TerminationSignalsTest, TheHandlerLeavesErrnoAsItFoundIt)
{
    EXPECT_EXIT(
        {
            TerminationSignals::quitApplicationOnSignals();
            // Far more than the pipe holds, and never drained: no event loop runs here.
            for (int i = 0; i < 1 << 16; ++i)
                std::raise(SIGTERM);
            errno = EDOM;
            std::raise(SIGTERM);
            std::_Exit(errno == EDOM ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
