/*
 * Checks that a settings change still pending when a process calls exit reaches the disk. The
 * parent test starts its own executable again, filtered to the disabled case, and hands it the
 * configuration folder in an environment variable. The child writes one key, sets another without
 * writing it and exits; once it has finished, the parent reads both from the file.
 */
#include "Platform/UserDefaults.h"

#include "support/IsolatedTest.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

const QString exitingDomain = QStringLiteral("com.halvenor.detached-window");
constexpr const char *exitingConfigVariable = "HALVENOR_SETTINGS_EXITING_CONFIG";

// Run in a process of its own by the test below: ends through `exit` with a change unwritten,
// after a write has made the file writer's own statics.
TEST(UserDefaultsExiting, DISABLED_Exiter)
{
    const QByteArray config = qgetenv(exitingConfigVariable);
    if (config.isEmpty())
        GTEST_SKIP() << "started only by the exit test";
    qputenv("XDG_CONFIG_HOME", config);
    UserDefaults::resetForTesting();
    UserDefaults &defaults = UserDefaults::suite(exitingDomain);
    defaults.setInteger(1, QStringLiteral("written"));
    ASSERT_TRUE(defaults.synchronize());
    defaults.setInteger(2, QStringLiteral("unwritten"));
    // Runs the static destructors without returning to the test runner or emitting the
    // application's aboutToQuit.
    std::exit(0);
}

class UserDefaultsExitTest : public IsolatedTest {};

TEST_F(UserDefaultsExitTest, AChangeUnwrittenAtExitIsWrittenAsTheProcessEnds)
{
    QProcess exiter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(exitingConfigVariable, home() + QStringLiteral("/.config"));
    exiter.setProcessEnvironment(environment);
    exiter.setProcessChannelMode(QProcess::ForwardedChannels);
    exiter.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=UserDefaultsExiting.DISABLED_Exiter", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(exiter.waitForFinished(60'000));
    EXPECT_EQ(exiter.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exiter.exitCode(), 0);

    // An instance of its own in the parent, so both values can have come only from the file.
    const UserDefaults reader(exitingDomain);
    EXPECT_EQ(reader.object(QStringLiteral("written")), QVariant(qint64(1)));
    EXPECT_EQ(reader.object(QStringLiteral("unwritten")), QVariant(qint64(2)));
}

} // namespace
