/*
 * Drives a window through the editor tools' switch and the set-up of the agent's integration. The
 * switch is stored in the user defaults and starts or stops a server on a Unix socket; the set-up
 * asks through alerts, then writes two scripts and changes two configuration files below the
 * test's home folder. The offer to set up is decided from the state of that folder by a check on a
 * pool thread, so tests have to wait for the pool and then deliver posted events before reading
 * it. Windows share the defaults, which is why several tests make a second one.
 */
#include "Core/Agent/ClaudeCodeIntegration.h"
#include "Core/EditorTools/EditorContextServer.h"

#include "WorkspaceFilesFixture.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThreadPool>

namespace {

class WorkspaceAgentSetupTest : public WorkspaceFilesTest {
protected:
    QString folder() const { return home() + QStringLiteral("/.claude"); }
    QString settings() const { return folder() + QStringLiteral("/settings.json"); }
    // This file lies beside the agent's folder, not in it, so it has to be checked separately when
    // nothing may have been written.
    QString configuration() const { return home() + QStringLiteral("/.claude.json"); }
    QString script() const { return folder() + QStringLiteral("/hooks/Halvenor-context.sh"); }
    QString bridge() const { return folder() + QStringLiteral("/hooks/Halvenor-mcp.sh"); }
    QString socketFolder() const { return root() + QStringLiteral("/runtime/halvenor-mcp"); }

    std::unique_ptr<Workspace> otherWindow()
    {
        // The second window shares bookmarks and library with the first but has its own backups
        // and a unique scope, which gives it its own key in the defaults.
        auto made = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups-other")), WindowScope::unique());
        // The runner drops its jobs, so no symbol work runs for this window.
        made->symbols().setRunner([](std::function<void()>) {});
        return made;
    }

    // The offer as the window decides it once the check away from the main thread is done.
    bool offer()
    {
        workspace->refreshClaudeCodeSetupOffer();
        // Both waits are needed, in this order: the pool finishes the check, then the event loop
        // delivers its result to the window. Reading the offer earlier would give the previous
        // answer.
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(EventWaits::drainPostedEvents());
        return workspace->offersClaudeCodeSetup();
    }

    void setUp(const QString &answer)
    {
        // An empty answer queues nothing, for calls that are expected to ask no question. A queued
        // answer that went unused would be left for a later alert.
        if (!answer.isEmpty())
            alerts.answers.push_back(answer);
        workspace->setUpClaudeCodeIntegration();
    }

    QString restartNote() const
    {
        return QStringLiteral("It applies to shells started from now on — Terminal ▸ Restart Shell in This Tab picks it "
                              "up in one that is already running.");
    }
};

// The first window stores its switch under the plain key, another window under that key followed
// by its scope's id. Until a window has a value of its own, it reads the plain key, and with
// neither stored the tools are on.
TEST_F(WorkspaceAgentSetupTest, AWindowWithoutItsOwnSwitchFollowsTheFirstWindows)
{
    std::unique_ptr<Workspace> other = otherWindow();
    EXPECT_TRUE(workspace->editorToolsEnabled());
    EXPECT_TRUE(other->editorToolsEnabled());

    workspace->setEditorToolsEnabled(false);
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("editorToolsEnabled")));
    // A missing key would also read as false, so this shows that the off state was really stored.
    EXPECT_TRUE(UserDefaults::standard().object(QStringLiteral("editorToolsEnabled")).isValid());
    EXPECT_FALSE(other->editorToolsEnabled());

    // From here on the second window has its own value, and neither window's changes reach the
    // other.
    other->setEditorToolsEnabled(true);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("editorToolsEnabled.") + other->scope().id));
    EXPECT_TRUE(other->editorToolsEnabled());
    EXPECT_FALSE(workspace->editorToolsEnabled());
    workspace->setEditorToolsEnabled(true);
    other->setEditorToolsEnabled(false);
    EXPECT_TRUE(workspace->editorToolsEnabled());
    EXPECT_FALSE(other->editorToolsEnabled());

    // A value of another kind counts as on.
    UserDefaults::standard().setString(QStringLiteral("no"), QStringLiteral("editorToolsEnabled"));
    EXPECT_TRUE(workspace->editorToolsEnabled());
}

// Goes through on, on again, off and on. Each of the four calls announces one change, even the
// repeated one, hence the count of 4 at the end.
TEST_F(WorkspaceAgentSetupTest, TheSwitchStartsAndStopsTheServerOnItsOnePath)
{
    QSignalSpy changes(workspace.get(), &Workspace::changed);
    workspace->setEditorToolsEnabled(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(workspace->editorToolsFailure, std::nullopt);
    const std::optional<QString> path = workspace->editorContext().socketPath();
    ASSERT_TRUE(path);
    // On again binds nothing new.
    workspace->setEditorToolsEnabled(true);
    // The path must stay the same because it is what terminals are given; the same holds below
    // after switching off and on.
    EXPECT_EQ(workspace->editorContext().socketPath(), path);

    workspace->setEditorToolsEnabled(false);
    EXPECT_EQ(workspace->editorContext().socketPath(), std::nullopt);
    // Stopping also removes the socket's file, not just the listener.
    EXPECT_FALSE(QFileInfo::exists(*path));
    // Terminals started now are given no socket.
    EXPECT_EQ(workspace->editorContextSocketPath(), std::nullopt);

    workspace->setEditorToolsEnabled(true);
    EXPECT_EQ(workspace->editorContext().socketPath(), path);
    EXPECT_EQ(workspace->editorContextSocketPath(), path);
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(WorkspaceAgentSetupTest, AServerThatCannotListenKeepsTheSwitchOnAndSaysWhy)
{
    const QString elsewhere = root() + QStringLiteral("/runtime/elsewhere");
    // Creating this folder also creates its parent, where the link is placed next.
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // A link stands where the socket folder belongs. It leads to an existing folder of the same
    // user, and is still refused.
    ASSERT_TRUE(QFile::link(elsewhere, socketFolder()));

    workspace->setEditorToolsEnabled(true);
    // The switch records what the user wants and the failure is kept beside it, so a server that
    // cannot start does not turn the setting off.
    EXPECT_TRUE(workspace->editorToolsEnabled());
    EXPECT_EQ(workspace->editorToolsFailure,
              QStringLiteral("The folder “%1” is not a folder of yours, so the editor tools keep no socket there.")
                  .arg(socketFolder()));
    workspace->setEditorToolsEnabled(false);
    // Switching off clears the failure, since nothing is meant to be listening any more.
    EXPECT_EQ(workspace->editorToolsFailure, std::nullopt);
}

// The question has to name each path that will be written, so the expected text is built from the
// same helpers that the other tests use to look for the files.
TEST_F(WorkspaceAgentSetupTest, AsksFirstAndWritesNothingWhenCancelled)
{
    setUp(QStringLiteral("Cancel"));
    ASSERT_EQ(alerts.shown.size(), 1);
    const Alert &question = alerts.shown.first();
    EXPECT_EQ(question.messageText, QStringLiteral("Let Claude Code see what you are editing?"));
    EXPECT_EQ(question.buttons, QStringList({QStringLiteral("Set Up"), QStringLiteral("Cancel")}));
    const QString informative = question.informativeText;
    EXPECT_TRUE(informative.startsWith(QStringLiteral("The terminal already starts each shell in the folder of that "
                                                      "tab's file and exports its path as HALVENOR_FILE.")));
    EXPECT_TRUE(informative.contains(QStringLiteral("Four things will be written, all in your own Claude "
                                                    "configuration:\n\n    • ") +
                                     script() + QStringLiteral("\n    • ") + bridge() +
                                     QStringLiteral("\n    • a SessionStart entry and these tools' approvals in ") +
                                     settings() + QStringLiteral("\n    • a “halvenor” entry in ") + configuration() +
                                     QStringLiteral("\n\nNothing else in those files is changed, and outside Halvenor "
                                                    "the hook prints nothing and the server offers no tools.")))
        << informative.toStdString();
    // The folder did not exist before, so its absence shows that cancelling left not even an empty
    // folder behind.
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_FALSE(QFileInfo::exists(configuration()));
}

// Three runs meet three states: nothing installed, everything current, and a script that differs.
// Only the first run asks; the other two each show a single alert with the outcome.
TEST_F(WorkspaceAgentSetupTest, SetsUpThenSaysItIsSetUpThenBringsEditedScriptsUpToDate)
{
    setUp(QStringLiteral("Set Up"));
    // The first alert is the question, the second the report of success.
    ASSERT_EQ(alerts.shown.size(), 2);
    EXPECT_EQ(alerts.shown.at(1).style, Alert::Style::informational);
    EXPECT_EQ(alerts.shown.at(1).messageText, QStringLiteral("Claude Code integration is set up."));
    EXPECT_EQ(alerts.shown.at(1).informativeText,
              QStringLiteral("The hook is at %1 and the editor bridge at %2.\n\n").arg(script(), bridge()) + restartNote());
    EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder()));

    // Complete and current: nothing is asked or written.
    const QByteArray settingsBefore = readTestFile(settings());
    const QByteArray configurationBefore = readTestFile(configuration());
    alerts.shown.clear();
    setUp({});
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("Claude Code integration is already set up."));
    EXPECT_EQ(alerts.shown.first().informativeText,
              QStringLiteral("The hook is at %1 and the editor bridge at %2.\n\n").arg(script(), bridge()) + restartNote());

    // A bridge edited by hand: both scripts are written again, the files are not touched.
    writeTestFile(bridge(), "#!/bin/bash\nexec cat\n");
    alerts.shown.clear();
    setUp({});
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("Claude Code integration has been brought up to date."));
    EXPECT_EQ(alerts.shown.first().informativeText,
              QStringLiteral("The scripts at %1 and %2 were written by an earlier version of Halvenor and no longer "
                             "matched what the terminal exports.\n\n")
                      .arg(script(), bridge()) +
                  restartNote());
    EXPECT_TRUE(ClaudeCodeIntegration::installedBridgeScriptIsCurrent(folder()));
    EXPECT_EQ(readTestFile(settings()), settingsBefore);
    EXPECT_EQ(readTestFile(configuration()), configurationBefore);
}

TEST_F(WorkspaceAgentSetupTest, ARelayWithoutUnixSocketsFailsTheSetUpBeforeAnythingIsWritten)
{
    // netcat-traditional's help: no "-U" anywhere.
    const QString relay = writeTestFile(pathFor(QStringLiteral("bin/nc")),
                                        "#!/bin/sh\necho '[v1.10-47]' >&2\n"
                                        "printf 'options:\\n\\t-u\\t\\t\\tUDP mode\\n\\t-z\\t\\t\\tzero-I/O mode\\n' >&2\n"
                                        "exit 1\n");
    // The script must be executable, because its help output is what the check goes by.
    QFile::setPermissions(relay, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ClaudeCodeIntegration::setRelayPath(relay);
    setUp(QStringLiteral("Set Up"));
    // The override is static and would outlast this test, so it is reset right after the set-up
    // and before any expectation.
    ClaudeCodeIntegration::setRelayPath(std::nullopt);
    EXPECT_EQ(alerts.errors(), QStringList{QStringLiteral("Could not set up the Claude Code integration.\n“%1” cannot "
                                                          "open Unix domain sockets; install the package netcat-openbsd.")
                                               .arg(relay)});
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_FALSE(QFileInfo::exists(configuration()));
    // The relay that the tests' own clients use takes it.
    EXPECT_TRUE(ClaudeCodeIntegration::relayOpensUnixSockets(QStringLiteral("/usr/bin/nc")));
}

// Covers both kinds of failure: a first set-up that cannot use the settings file, and an update
// that cannot write the scripts. In each case the alert's first line says what failed, the next
// line why, and the user's file keeps its bytes.
TEST_F(WorkspaceAgentSetupTest, AFailedSetUpSaysWhyBelowItsFirstLine)
{
    // The settings hold a list at the top level instead of an object, which the set-up turns down
    // rather than replaces.
    writeTestFile(settings(), "[\"mine\"]");
    setUp(QStringLiteral("Set Up"));
    ASSERT_EQ(alerts.shown.size(), 2);
    EXPECT_EQ(alerts.errors(), QStringList{QStringLiteral("Could not set up the Claude Code integration.\n“%1” is not "
                                                          "valid JSON, so it was left untouched.")
                                               .arg(settings())});
    EXPECT_EQ(readTestFile(settings()), QByteArray("[\"mine\"]"));

    // Installed, with the scripts' folder moved out of the home folder and linked back: an
    // edited script is then not rewritten there.
    writeTestFile(settings(), "{}");
    // Installs directly, without the window and its alerts, to reach the installed state that an
    // update starts from.
    ASSERT_TRUE(ClaudeCodeIntegration::install(folder()));
    const QString hooks = folder() + QStringLiteral("/hooks");
    const QString outside = root() + QStringLiteral("/outside-hooks");
    // The order matters: the folder has to be moved away before a link can take its name.
    ASSERT_TRUE(QDir().rename(hooks, outside));
    ASSERT_TRUE(QFile::link(outside, hooks));
    writeTestFile(script(), "#!/bin/bash\n# changed\n");
    // The installation is still recognised through the link, so the next set-up takes the way of
    // an update and asks nothing.
    ASSERT_TRUE(ClaudeCodeIntegration::isInstalled(folder()));
    alerts.shown.clear();
    setUp({});
    // The message gives the target with its links resolved, so the expected path is made canonical
    // too.
    EXPECT_EQ(alerts.errors(), QStringList{QStringLiteral("Could not update the Claude Code integration.\n“%1” leads to "
                                                          "“%2”, outside your home folder, so it was left untouched.")
                                               .arg(hooks, QFileInfo(outside).canonicalFilePath())});
    // Read at the real location, to show that nothing was written through the link.
    EXPECT_EQ(readTestFile(outside + QStringLiteral("/Halvenor-context.sh")), QByteArray("#!/bin/bash\n# changed\n"));
}

// Goes through the three conditions in turn: the agent's folder has to exist, the integration has
// to be missing, and the user must not have declined. The signal is counted to show that it
// follows changes of the answer, not each check.
TEST_F(WorkspaceAgentSetupTest, TheOfferNeedsTheAgentsFolderAMissingIntegrationAndNoRefusal)
{
    QSignalSpy offers(workspace.get(), &Workspace::offersClaudeCodeSetupChanged);
    EXPECT_FALSE(offer());
    EXPECT_EQ(offers.count(), 0);

    ASSERT_TRUE(QDir().mkpath(folder()));
    EXPECT_TRUE(offer());
    EXPECT_TRUE(offer());
    // Three checks gave false, true and true, which is one change.
    EXPECT_EQ(offers.count(), 1) << "told only when it changes";

    // Cancelled: the offer is asked again and stays.
    setUp(QStringLiteral("Cancel"));
    // The set-up starts the check again by itself, even when cancelled, so the test only waits
    // here and does not call for a refresh.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(workspace->offersClaudeCodeSetup());

    // Set up: it goes.
    setUp(QStringLiteral("Set Up"));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_FALSE(workspace->offersClaudeCodeSetup());

    // Declined in the banner: gone for good, while the set-up itself still works.
    QFile::remove(configuration());
    EXPECT_TRUE(offer());
    workspace->declineClaudeCodeSetup();
    EXPECT_FALSE(offer());
    // The refusal is not tied to the window in which it was given: a window made afterwards offers
    // nothing either.
    std::unique_ptr<Workspace> other = otherWindow();
    other->refreshClaudeCodeSetupOffer();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_FALSE(other->offersClaudeCodeSetup());
    setUp(QStringLiteral("Set Up"));
    EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder()));
}

// Without the agent's folder nothing is offered, but the set-up makes it.
TEST_F(WorkspaceAgentSetupTest, TheSetUpMakesTheAgentsFolder)
{
    EXPECT_FALSE(offer());
    setUp(QStringLiteral("Set Up"));
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder()));
    // Still no offer, but for another reason: the folder now exists and the integration is
    // complete.
    EXPECT_FALSE(offer());
}

} // namespace
