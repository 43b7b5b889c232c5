/*
 * Checks the words shown to the user for each supervisor state, comparing whole strings so that a
 * changed wording fails here.
 */
#include "Core/Proxy/ModelProxyStatus.h"

#include <gtest/gtest.h>

namespace {

using State = ProxySupervisor::State;

TEST(ModelProxyStatusTest, EachStateHasItsWords)
{
    // The flag of a running state picks between two wordings, and a failure without a reason still
    // keeps its prefix, trailing space included.
    const std::pair<State, QString> cases[] = {
        {State::running(true), QStringLiteral("Running")},
        {State::running(false), QStringLiteral("Running (started outside Halvenor)")},
        {State::failed(QStringLiteral("port 8317 is taken")), QStringLiteral("Could not start: port 8317 is taken")},
        {State::failed(QString()), QStringLiteral("Could not start: ")},
        {State::stopped(), QStringLiteral("Not running")},
        {State::starting(), QStringLiteral("Starting…")},
        {State::notInstalled(), QStringLiteral("Not installed")},
    };
    for (const auto &[state, words] : cases)
        EXPECT_EQ(ModelProxyStatus::describe(state), words);
}

} // namespace
