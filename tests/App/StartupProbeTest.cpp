/*
 * Checks that a window watched by the startup probe appends one line to a log named by an
 * environment variable. A test sets the variable first, then openWatched seeds the log, opens a
 * window from the fixture's app and waits for its exposure. The test then polls logged until the
 * new line is there.
 */
#include "App/StartupProbe.h"

#include "App/EditorWindowView.h"
#include "App/HalvenorApp.h"

#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/UserDefaults.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"

#include <QFile>
#include <QTest>

namespace {

// A program whose output goes nowhere (restarted by the updater) tells of its first paint in
// the file HALVENOR_FIRST_PAINT_LOG names; each process adds its own line.
class StartupProbeTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        AppSettings::shared().setShowWelcomeOnLaunch(false);
        registry = std::make_unique<WorkspaceRegistry>(UserDefaults::standard());
        app = std::make_unique<HalvenorApp>(*registry);
        log = pathFor(QStringLiteral("first-paints"));
    }
    void TearDown() override
    {
        qunsetenv("HALVENOR_FIRST_PAINT_LOG");
        // The app was built on a reference to the registry, so it is destroyed first.
        app.reset();
        registry.reset();
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    // Opens a window watched by the probe, with `earlier` already in the log.
    void openWatched(const QByteArray &earlier)
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
        // Closing flushes the seed to disk before the probe can add to it.
        file.close();
        EditorWindowView *window = app->openEditorWindow();
        StartupProbe::watch(*window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QByteArray logged() const
    {
        QFile file(log);
        // A log that can't be opened reads as empty, so a polling test counts no newlines and
        // tries again.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<WorkspaceRegistry> registry;
    std::unique_ptr<HalvenorApp> app;
    QString log;
};

TEST_F(StartupProbeTest, TheFirstPaintIsAddedToTheNamedLog)
{
    qputenv("HALVENOR_FIRST_PAINT_LOG", QFile::encodeName(log));
    openWatched("halvenor-first-paint 1 cpu=1 main=1 faults=1\n");
    // The seed holds one newline, so a count of 2 means it survived and one whole line followed; a
    // log overwritten with a single line would stay at 1.
    ASSERT_TRUE(QTest::qWaitFor([this] { return logged().count('\n') == 2; }, EventWaits::deadlineMs)) << logged().toStdString();
    // Without trimming, the final newline would make split return an empty last item.
    const QList<QByteArray> lines = logged().trimmed().split('\n');
    EXPECT_EQ(lines.first(), "halvenor-first-paint 1 cpu=1 main=1 faults=1");
    EXPECT_TRUE(lines.last().startsWith("halvenor-first-paint ")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(" cpu=")) << lines.last().toStdString();
}

} // namespace
