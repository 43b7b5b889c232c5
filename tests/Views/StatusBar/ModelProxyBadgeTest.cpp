// The model-proxy badge over a supervisor of its own that runs the stand-in proxy.

#include "Views/StatusBar/ModelProxyBadge.h"

#include "Core/Proxy/ProxyProbes.h"
#include "Editor/FreshSettingsTest.h"
#include "Views/StatusBar/ModelProxyExplanation.h"
#include "Views/StatusBar/StatusBadge.h"
#include "Views/StatusBar/StatusBarStyle.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ModelProxyBadgeTests {

using namespace std::chrono_literals;
using State = ProxySupervisor::State;

const QString purpose = QStringLiteral(
    "Model proxy — a local address that lets command-line AI tools in your terminals use the AI accounts you are "
    "signed in to. Halvenor starts it with your first terminal and stops it after the last.\n\n");

// Clicks on the badge start and stop a real child process through the supervisor, while the
// settings decide whether there is a program to run at all. Part of the work happens away from the
// main thread, so tests wait for a state with shows() before they read the badge.
class ModelProxyBadgeTest : public FreshSettingsTest {
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // Listening without a port number lets the system pick a free one; closing the probe frees
        // it again, and install() writes the number into the config.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
        probe.close();
        ProxySupervisor::Options options;
        options.pidFile = pathFor(QStringLiteral("proxy.pid"));
        // Longer than the 30 seconds shows() waits, so a program that never listens stays in the
        // starting state long enough to be seen.
        options.startTimeout = 60s;
        supervisor = std::make_unique<ProxySupervisor>(options);
        // The queue reads the preferences' snapshot: the preferences are the main thread's.
        supervisor->activate([snapshot = AppSettings::shared().proxySettingsSnapshot()] { return snapshot->get(); });
        badge = std::make_unique<ModelProxyBadge>(*supervisor, AppSettings::shared());
    }

    void TearDown() override
    {
        // The badge refers to the supervisor, and so goes first.
        badge.reset();
        supervisor.reset();
        FreshSettingsTest::TearDown();
    }

    void install(const QString &mode)
    {
        const QString config = pathFor(QStringLiteral("proxy/config.yaml"));
        writeTestFile(config, "port: " + QByteArray::number(port) + "\nmode: " + mode.toUtf8() + "\n");
        AppSettings::shared().setProxyExecutablePath(QStringLiteral(HALVENOR_FAKE_MODEL_PROXY));
        AppSettings::shared().setProxyConfigPath(config);
    }

    // The state reached, and the badge's dot drawn in its colour (to the rounding of a
    // translucent colour in a pixmap).
    bool shows(const State &state)
    {
        // Alpha is compared like the colours: 200 and 203 pass as the same, 200 and 204 do not.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
                   && std::abs(a.blue() - b.blue()) <= 3 && std::abs(a.alpha() - b.alpha()) <= 3;
        };
        // Two waits, one after the other: the supervisor can reach the state before the badge has
        // heard of it and redrawn its icon. Events are processed while waiting, which gives the
        // badge its chance to do so.
        return QTest::qWaitFor([&] { return supervisor->state() == state; }, 30'000)
               && QTest::qWaitFor([&] { return near(dotColour(), badge->dotColour()); }, 30'000);
    }

    // The colour in the middle of the dot the button shows.
    QColor dotColour() const
    {
        const QImage dot = badge->button()->icon().pixmap(badge->button()->iconSize(), 1.0).toImage();
        return dot.pixelColor(StatusBadge::dotSize / 2, StatusBadge::dotSize / 2);
    }

    int port = 0;
    std::unique_ptr<ProxySupervisor> supervisor;
    std::unique_ptr<ModelProxyBadge> badge;
};

TEST_F(ModelProxyBadgeTest, EachStateHasItsDotAndTooltip)
{
    const QPalette bar = badge->palette();
    // A path with no file behind it counts as not installed, which install() below changes without
    // a new badge being built.
    AppSettings::shared().setProxyExecutablePath(pathFor(QStringLiteral("missing")));
    EXPECT_EQ(badge->dotColour(), StatusBarStyle::secondary(bar));
    EXPECT_EQ(badge->help(), purpose + QStringLiteral("Not installed — click to learn more."));

    install(QStringLiteral("never"));
    EXPECT_EQ(badge->help(), purpose + QStringLiteral("Not running — click to start it."));
    badge->click();
    ASSERT_TRUE(shows(State::starting()));
    EXPECT_EQ(badge->dotColour(), StatusBadge::pending(bar));
    EXPECT_EQ(badge->help(), purpose + QStringLiteral("Starting… — click to stop it."));
    // A click while starting cancels the start rather than asking for a second one.
    badge->click();
    ASSERT_TRUE(shows(State::stopped()));

    install(QStringLiteral("exit1"));
    badge->click();
    // After a failure a click means the same as when stopped: it starts again, as the next one
    // does with the new config.
    ASSERT_TRUE(shows(State::failed(QStringLiteral("exited with status 1"))));
    EXPECT_EQ(badge->dotColour(), StatusBarStyle::attention(bar));
    EXPECT_EQ(badge->help(), purpose + QStringLiteral("Could not start: exited with status 1 — click to start it."));

    install(QStringLiteral("listen"));
    badge->click();
    ASSERT_TRUE(shows(State::running(true)));
    EXPECT_EQ(badge->dotColour(), StatusBadge::working(bar));
    EXPECT_EQ(badge->help(), purpose + QStringLiteral("Running — click to stop it."));
    EXPECT_TRUE(badge->button()->toolTip().contains(QStringLiteral("Running — click to stop it.")));
    badge->click();
    ASSERT_TRUE(shows(State::stopped()));
    // With a program installed, none of the clicks opened the explanation.
    EXPECT_EQ(badge->explanation(), nullptr);
}

TEST_F(ModelProxyBadgeTest, WithoutTheProgramAClickExplainsAndStartsNothing)
{
    AppSettings::shared().setProxyExecutablePath(pathFor(QStringLiteral("proxy")));
    badge->show();
    badge->click();
    ASSERT_NE(badge->explanation(), nullptr);
    ModelProxyExplanation &explanation = *badge->explanation();
    EXPECT_TRUE(explanation.isVisible());
    EXPECT_TRUE(explanation.windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(explanation.width(), ModelProxyExplanation::fixedWidth);
    QStringList texts;
    // Title first, installer address last: the checks below rest on the order of the child labels.
    for (const QLabel *label : explanation.findChildren<QLabel *>())
        texts << label->text();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts.at(0), QStringLiteral("Model Proxy"));
    EXPECT_TRUE(texts.at(1).contains(QStringLiteral("runs on this computer")));
    EXPECT_TRUE(texts.at(3).contains(QString::fromLatin1(ModelProxyExplanation::installerAddress)));
    supervisor->runningShellCount(); // the queue has had its turn
    // Delivers what the queue may have posted, so the stopped state below shows that no start was
    // asked for, not that news of it is still on its way.
    QCoreApplication::processEvents();
    EXPECT_EQ(supervisor->state(), State::stopped());
    explanation.close();
    // The popup is gone some time after close(), so `explanation` must not be used from here on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return badge->explanation() == nullptr; }, 30'000));
}

} // namespace ModelProxyBadgeTests
