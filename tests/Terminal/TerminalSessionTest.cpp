// A terminal session on a real login shell in the real emulator: what the shell is given, what
// it reports back, how it ends, restarts, and follows the preferences.

#include "Core/Proxy/ProxySupervisor.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Terminals/TerminalPalette.h"
#include "Core/Terminals/TerminalSession.h"
#include "Editor/FreshSettingsTest.h"
#include "Terminal/TerminalViewEmulator.h"

#include "support/EventWaits.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The real emulator, counting what the session asks of it and in which order.
class SessionCountingEmulator : public TerminalEmulator {
public:
    // Passes the inner emulator's signals on as its own, because the session connects to this
    // object. Without these connections a title, a folder, a size change or the end of the shell
    // would not reach it.
    explicit SessionCountingEmulator(const TerminalEmulatorOptions &options) : m_inner(options)
    {
        connect(&m_inner, &TerminalEmulator::titleChanged, this, &TerminalEmulator::titleChanged);
        connect(&m_inner, &TerminalEmulator::workingDirectoryReported, this, &TerminalEmulator::workingDirectoryReported);
        connect(&m_inner, &TerminalEmulator::childEnded, this, &TerminalEmulator::childEnded);
        connect(&m_inner, &TerminalEmulator::sizeChanged, this, &TerminalEmulator::sizeChanged);
    }

    // Names of the calls that start the shell or change the look, in the order they came. Queries
    // and text pass through without an entry, so a test can compare the whole list.
    QStringList calls;
    QList<QFont> fonts;
    QList<TerminalEmulatorColors> colorSets;
    QList<bool> gpuRequests;

    // The widget is the inner emulator's own, so focus and parenting in the tests act on the real
    // view.
    QWidget *view() const override { return m_inner.view(); }
    std::expected<void, TerminalEmulatorError> startChild(const TerminalEmulatorLaunch &launch) override
    {
        // Noted before the call is passed on, so a start that fails is counted as well.
        calls.append(QStringLiteral("startChild"));
        return m_inner.startChild(launch);
    }
    void terminate() override { m_inner.terminate(); }
    bool isChildRunning() const override { return m_inner.isChildRunning(); }
    bool isShellInForeground() const override { return m_inner.isShellInForeground(); }
    void writeToScreen(const QString &text) override { m_inner.writeToScreen(text); }
    bool sendText(const QString &text) override { return m_inner.sendText(text); }
    QString screenText() const override { return m_inner.screenText(); }
    void reset() override { m_inner.reset(); }
    void redraw() override { m_inner.redraw(); }
    QFont font() const override { return m_inner.font(); }
    void setFont(const QFont &font) override
    {
        calls.append(QStringLiteral("setFont"));
        fonts.append(font);
        m_inner.setFont(font);
    }
    TerminalEmulatorColors colors() const override { return m_inner.colors(); }
    void setColors(const TerminalEmulatorColors &colors) override
    {
        calls.append(QStringLiteral("setColors"));
        colorSets.append(colors);
        m_inner.setColors(colors);
    }
    bool drawsOnGpu() const override { return m_inner.drawsOnGpu(); }
    std::expected<void, TerminalEmulatorError> setDrawsOnGpu(bool onGpu) override
    {
        calls.append(QStringLiteral("setDrawsOnGpu"));
        // Keeps the request whatever comes of it. Whether the switch worked is asked through
        // drawsOnGpu().
        gpuRequests.append(onGpu);
        return m_inner.setDrawsOnGpu(onGpu);
    }

private:
    TerminalViewEmulator m_inner;
};

// `env -0` output as sorted entries, without what bash keeps for itself (its folders, its depth,
// its last argument).
QStringList sessionEnvironmentEntries(const QByteArray &envOutput)
{
    // `env -0` ends its entries with a zero byte, so values with line breaks, such as the file
    // name in the first test, stay in one piece. The empty part after the last zero byte is
    // skipped.
    QStringList entries = QString::fromUtf8(envOutput).split(QChar(0), Qt::SkipEmptyParts);
    // The equals sign belongs to the prefix, so "PWD=" does not also remove a variable whose name
    // merely begins with PWD.
    for (const QString &own : {QStringLiteral("PWD="), QStringLiteral("OLDPWD="), QStringLiteral("SHLVL="),
                               QStringLiteral("_=")})
        entries.removeIf([&own](const QString &entry) { return entry.startsWith(own); });
    // The two shells may list their variables in different orders, so sorting leaves just the
    // contents to compare.
    entries.sort();
    return entries;
}

// What a login bash started with exactly `environment` in `folder` exports.
QByteArray environmentAfterLogin(const QByteArrayList &environment, const QString &folder)
{
    QStringList strings;
    for (const QByteArray &variable : environment)
        strings.append(QString::fromUtf8(variable));
    QProcess bash;
    // Replaces the environment QProcess would inherit, so that bash starts from the given
    // variables and not from those of the test program.
    bash.setEnvironment(strings);
    bash.setWorkingDirectory(folder);
    // `-l` makes bash read the login profile, as the shell in the terminal does, and `-c` ends it
    // after the one command.
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-l"), QStringLiteral("-c"), QStringLiteral("env -0")});
    bash.waitForFinished(EventWaits::deadlineMs);
    return bash.readAllStandardOutput();
}

// The bytes `od -An -tx1` wrote as hex.
QByteArray sessionBytesFromOd(const QByteArray &odOutput)
{
    // od writes pairs of digits apart by spaces and line breaks. simplified() turns each such gap
    // into one space, and removing the spaces leaves plain hex: " 63 61\n" becomes "6361" and then
    // "ca".
    return QByteArray::fromHex(odOutput.simplified().replace(' ', QByteArray()));
}

// A file URL that keeps every byte of `path`, UTF-8 or not.
QUrl sessionFileUrlOfBytes(const QByteArray &path)
{
    // Escapes the bytes outside the unreserved characters and the slash, so \xe9 becomes %E9.
    // Going through QString instead would replace bytes that are not valid UTF-8.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
}

// Runs the sessions on bash whatever the user's own shell is, puts the counting emulator into
// them, and counts shells from where the shared supervisor stood before the test.
class TerminalSessionTest : public FreshSettingsTest {
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // Kept for TearDown, since the environment belongs to the whole test program and the next
        // test would otherwise see the change.
        m_shell = qgetenv("SHELL");
        qputenv("SHELL", "/bin/bash");
        // A shell hung up as its session goes saves its history into HOME, which the test
        // may be removing at that moment.
        qputenv("HISTFILE", "/dev/null");
        // Sessions get their emulator from this factory, so it has to be in place before one is
        // made. The session owns the emulator, and the list holds plain pointers that are good for
        // as long as their session lives.
        TerminalEmulator::setFactory([this](const TerminalEmulatorOptions &options) {
            auto emulator = std::make_unique<SessionCountingEmulator>(options);
            m_emulators.append(emulator.get());
            return std::unique_ptr<TerminalEmulator>(std::move(emulator));
        });
        // The supervisor is shared by the whole process, so the count at this point is the zero
        // from which runningShells() measures.
        m_shellsBefore = ProxySupervisor::shared().runningShellCount();
    }
    void TearDown() override
    {
        // The factory captures this fixture, so it must not outlive the test.
        TerminalEmulator::setFactory({});
        qputenv("SHELL", m_shell);
        qunsetenv("HISTFILE");
        FreshSettingsTest::TearDown();
    }

    // Makes a session bound to a new random document, so that no two share one. The constructor
    // already starts the shell, so environment variables meant for it have to be set before this
    // call.
    std::unique_ptr<TerminalSession> makeSession(const QString &folder, const std::optional<QUrl> &file = std::nullopt,
                                                 const std::optional<QString> &command = std::nullopt)
    {
        return std::make_unique<TerminalSession>(TerminalBinding::document(QUuid::createUuid()), 1,
                                                 QStringLiteral("notes.txt"), QUrl::fromLocalFile(folder),
                                                 QStringLiteral("/run/halvenor test.sock"), std::nullopt, file, command);
    }
    SessionCountingEmulator &emulatorOf(const TerminalSession &session) const
    {
        // The cast holds because the fixture's factory makes no other kind of emulator. It needs a
        // session created while that factory was set.
        return *static_cast<SessionCountingEmulator *>(session.emulator());
    }
    static bool waitForScreen(const TerminalSession &session, const QString &text)
    {
        // qWaitFor() keeps the event loop turning while it waits. A blocking wait would stop the
        // shell's output from being read and drawn.
        return QTest::qWaitFor([&] { return session.emulator()->screenText().contains(text); }, EventWaits::deadlineMs);
    }
    static bool waitForFile(const QString &path)
    {
        // Proves that the file exists and not that it is complete, so the commands below create
        // the awaited file last or move it into place.
        return QTest::qWaitFor([&] { return QFile::exists(path); }, EventWaits::deadlineMs);
    }
    // Types a command that proves the shell reads and runs what it is given.
    static bool shellAnswers(TerminalSession &session, const QString &word)
    {
        // The typed line is echoed as "alive-$((6*7))", which does not contain "alive-42". That
        // text appears only when the shell has worked out the sum. The \r stands for the Enter
        // key.
        session.emulator()->sendText(QStringLiteral("echo %1-$((6*7))\r").arg(word));
        return waitForScreen(session, word + QStringLiteral("-42"));
    }
    qsizetype runningShells() const { return ProxySupervisor::shared().runningShellCount() - m_shellsBefore; }

    QList<SessionCountingEmulator *> m_emulators;

private:
    QByteArray m_shell;
    qsizetype m_shellsBefore = 0;
};

TEST_F(TerminalSessionTest, ALoginBashGetsExactlyItsEnvironmentFolderAndName)
{
    // Spaces, both kinds of quotes and a line break would each split or break a path pasted
    // unquoted into a command line.
    const QString folder = pathFor(QStringLiteral("work dir 'q' \"d\"\nline"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/a \"b\" 'c'\nd.txt");
    const QString out = pathFor(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Set in the editor's own environment before the session starts: an outdated file that has to
    // be replaced, and marks of other terminals that must not be passed on.
    qputenv("HALVENOR_FILE", "/inherited/from/the/editor");
    qputenv("VTE_VERSION", "7006");
    qputenv("KONSOLE_VERSION", "230805");
    // The folder reaches the shell as an inherited variable, so the typed commands need no quoted
    // path of their own.
    qputenv("SESSION_TEST_OUT", out.toUtf8());
    std::unique_ptr<TerminalSession> session = makeSession(folder, QUrl::fromLocalFile(file));
    // Worked out while the variables above are still set, so it starts from the same process
    // environment as the session did. After the unsets the two could differ.
    const QByteArrayList given = TerminalSession::childEnvironment(TerminalSession::processEnvironment(),
                                                                QUrl::fromLocalFile(file),
                                                                QStringLiteral("/run/halvenor test.sock"), session->id());
    qunsetenv("HALVENOR_FILE");
    qunsetenv("VTE_VERSION");
    qunsetenv("KONSOLE_VERSION");
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(runningShells(), 1);
    // The colours are set before the shell starts, so its first output is already drawn with them.
    EXPECT_EQ(emulatorOf(*session).calls.value(0), QStringLiteral("setColors"));
    EXPECT_EQ(emulatorOf(*session).calls.value(1), QStringLiteral("startChild"));

    // "done" is touched last, so once it exists the other three files have been written.
    session->emulator()->sendText(QStringLiteral("env -0 > \"$SESSION_TEST_OUT/env\"; pwd > \"$SESSION_TEST_OUT/pwd\"; "
                                                 "echo \"$0\" > \"$SESSION_TEST_OUT/zero\"; touch \"$SESSION_TEST_OUT/done\"\r"));
    ASSERT_TRUE(waitForFile(out + QStringLiteral("/done")));

    // The same variables through the same login profile, from bash without a terminal: what
    // the machine's profile adds or changes is then the same on both sides.
    QStringList written = sessionEnvironmentEntries(readTestFile(out + QStringLiteral("/env")));
    QStringList expected = sessionEnvironmentEntries(environmentAfterLogin(given, folder));
    EXPECT_EQ(written, expected);
    // Two empty lists would be equal too, for example if neither shell had written anything.
    EXPECT_FALSE(written.isEmpty());
    EXPECT_TRUE(written.contains(QStringLiteral("HALVENOR_FILE=") + file));
    EXPECT_TRUE(written.contains(QStringLiteral("HALVENOR_TERMINAL_ID=")
                                 + session->id().toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_TRUE(written.contains(QStringLiteral("HALVENOR_MCP_SOCKET=/run/halvenor test.sock")));
    EXPECT_TRUE(written.contains(QStringLiteral("TERM=xterm-256color")));
    EXPECT_FALSE(written.contains(QStringLiteral("VTE_VERSION=7006")));
    EXPECT_EQ(readTestFile(out + QStringLiteral("/pwd")), folder.toUtf8() + "\n");
    // A dash before the name in argv[0] is how a shell is told that it is a login shell, and "$0"
    // shows it.
    EXPECT_EQ(readTestFile(out + QStringLiteral("/zero")), QByteArray("-bash\n"));

    // The spy is connected before the exit is typed, so the count of one covers the whole ending,
    // including a report that came twice.
    QSignalSpy codes(session.get(), &TerminalSession::exitCodeChanged);
    session->emulator()->sendText(QStringLiteral("exit 3\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->isRunning(); }, EventWaits::deadlineMs));
    EXPECT_EQ(session->exitCode(), 3);
    EXPECT_EQ(codes.size(), 1);
    EXPECT_TRUE(session->emulator()->screenText().contains(QStringLiteral("\n[shell exited with code 3]")));
    EXPECT_EQ(runningShells(), 0);
    qunsetenv("SESSION_TEST_OUT");
}

TEST_F(TerminalSessionTest, NamesThatAreNotUtf8ReachTheShellByteForByte)
{
    // Named in Latin-1, with a byte no encoding maps and a line break.
    const QByteArray folder = QFile::encodeName(root()) + "/caf\xe9";
    // mkdir() takes the name as bytes. QDir would need a QString, which cannot carry a lone \xe9
    // through to the file system as UTF-8.
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray file = folder + "/r\xe9sum\xe9 \xff\n.txt";
    const QString out = pathFor(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    qputenv("SESSION_TEST_OUT", QFile::encodeName(out));
    // Built directly because makeSession() takes its folder as a QString and would lose the bytes.
    // Both paths travel as percent-encoded URLs instead.
    TerminalSession session(TerminalBinding::document(QUuid::createUuid()), 1, QStringLiteral("resume"),
                            sessionFileUrlOfBytes(folder), std::nullopt, std::nullopt, sessionFileUrlOfBytes(file),
                            std::nullopt);
    qunsetenv("SESSION_TEST_OUT");
    // The bytes come back as hex through files, since the terminal would replace what is not
    // UTF-8. printf adds no line break but pwd does, so just the folder is compared with one at
    // its end.
    session.emulator()->sendText(QStringLiteral("printf %s \"$HALVENOR_FILE\" | od -An -tx1 > \"$SESSION_TEST_OUT/file\"; "
                                                "pwd | od -An -tx1 > \"$SESSION_TEST_OUT/pwd\"; touch \"$SESSION_TEST_OUT/done\"\r"));
    ASSERT_TRUE(waitForFile(out + QStringLiteral("/done")));
    EXPECT_EQ(sessionBytesFromOd(readTestFile(out + QStringLiteral("/file"))), file);
    EXPECT_EQ(sessionBytesFromOd(readTestFile(out + QStringLiteral("/pwd"))), folder + "\n");
}

TEST_F(TerminalSessionTest, AKilledShellEndsWithoutACode)
{
    std::unique_ptr<TerminalSession> session = makeSession(root());
    // Waits for a working shell first, so the kill hits a shell that has started up and not one
    // still reading its profile.
    ASSERT_TRUE(shellAnswers(*session, QStringLiteral("alive")));
    QSignalSpy running(session.get(), &TerminalSession::isRunningChanged);
    // $$ is the shell's own process id. Signal 9 cannot be caught, so the shell has no chance to
    // exit with a code.
    session->emulator()->sendText(QStringLiteral("kill -9 $$\r"));
    // wait() sees just the signals that come after it is called. If the end was reported before
    // that, it gives false, and the spy's list shows that the signal did come.
    ASSERT_TRUE(running.wait(EventWaits::deadlineMs) || !running.isEmpty());
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(session->exitCode(), std::nullopt);
    EXPECT_TRUE(session->emulator()->screenText().contains(QStringLiteral("\n[shell exited]")));
    EXPECT_FALSE(session->emulator()->screenText().contains(QStringLiteral("with code")));
    EXPECT_EQ(runningShells(), 0);

    // Ended is ended: terminating again changes and reports nothing.
    session->terminate();
    EXPECT_EQ(running.size(), 1);
}

TEST_F(TerminalSessionTest, AFolderGoneBeforeTheStartEndsTheShellAtOnce)
{
    const QString gone = pathFor(QStringLiteral("gone"));
    std::unique_ptr<TerminalSession> session = makeSession(gone);
    // A missing folder does not make the start itself fail: the session counts as running until
    // the end of the child is reported through the event loop.
    EXPECT_TRUE(session->isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->isRunning(); }, EventWaits::deadlineMs));
    EXPECT_EQ(session->exitCode(), std::nullopt);
    EXPECT_TRUE(waitForScreen(*session, QStringLiteral("[shell exited]")));
    EXPECT_EQ(runningShells(), 0);

    // Once the folder is there, a restart in it runs.
    ASSERT_TRUE(QDir().mkpath(gone));
    // Without arguments the restart uses the same folder, which now exists, and clears the exit
    // line off the screen.
    session->restart();
    ASSERT_TRUE(shellAnswers(*session, QStringLiteral("back")));
    EXPECT_TRUE(session->isRunning());
    EXPECT_FALSE(session->emulator()->screenText().contains(QStringLiteral("[shell exited")));
}

TEST_F(TerminalSessionTest, QuickRestartsEndWithOneRunningShellAndNoStrayExitLine)
{
    const QString gone = pathFor(QStringLiteral("gone"));
    std::unique_ptr<TerminalSession> session = makeSession(root());
    // Connected after the first start, so that the count below covers the restarts alone.
    QSignalSpy running(session.get(), &TerminalSession::isRunningChanged);
    // Each start's end report, where one comes, arrives after the restart replaced it; a start
    // in a missing folder is among them.
    session->restart();
    session->restart(QUrl::fromLocalFile(gone));
    session->restart(QUrl::fromLocalFile(root()));
    // Lets some waiting events through between restarts, so that late reports can arrive at this
    // point as well as after the last restart.
    QCoreApplication::processEvents();
    session->restart();
    session->restart();
    // Handles reports still waiting from replaced shells before the last one is tried. One that
    // was taken for the current shell would show as an exit line or an extra change.
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    ASSERT_TRUE(shellAnswers(*session, QStringLiteral("last")));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(session->exitCode(), std::nullopt);
    EXPECT_FALSE(session->emulator()->screenText().contains(QStringLiteral("[shell exited")));
    // Five restarts, each reporting stopped and then running, make ten. A late end report that was
    // acted on would add to that.
    EXPECT_EQ(running.size(), 10);
    EXPECT_EQ(running.last().at(0).toBool(), true);
    EXPECT_EQ(runningShells(), 1);
}

TEST_F(TerminalSessionTest, RestartClearsWhatTheShellReportedAndKeepsOrReplacesItsFile)
{
    const QUrl file = QUrl::fromLocalFile(pathFor(QStringLiteral("a.txt")));
    std::unique_ptr<TerminalSession> session = makeSession(root(), file);
    // printf in the shell turns \033 and \007 into the escape and bell bytes; the backslashes are
    // doubled for C++. The title is sent before the folder, so once the folder has arrived the
    // title must be there too.
    session->emulator()->sendText(QStringLiteral("printf '\\033]2;the title\\007\\033]7;file:///tmp\\033\\\\'\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->reportedDirectory().has_value(); }, EventWaits::deadlineMs));
    EXPECT_EQ(session->title(), QStringLiteral("the title"));
    EXPECT_EQ(session->reportedDirectory(), QUrl(QStringLiteral("file:///tmp")));
    // A bare path with a space, not a URL, has to be understood as a local folder as well.
    session->emulator()->sendText(QStringLiteral("printf '\\033]7;/tmp/a b\\033\\\\'\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->reportedDirectory() != QUrl(QStringLiteral("file:///tmp")); },
                                EventWaits::deadlineMs));
    EXPECT_EQ(session->reportedDirectory(), QUrl::fromLocalFile(QStringLiteral("/tmp/a b")));

    session->restart();
    EXPECT_EQ(session->title(), QString());
    EXPECT_EQ(session->reportedDirectory(), std::nullopt);
    EXPECT_EQ(session->file(), file);
    // The restart goes back to the folder the session was given and not to the one the shell last
    // reported.
    EXPECT_EQ(session->workingDirectory(), QUrl::fromLocalFile(root()));
    // Cleared, the file is gone from the next shell, even though the editor inherited one.
    qputenv("HALVENOR_FILE", "/inherited/from/the/editor");
    // Leaving out the second argument, as above, keeps the file, while an empty optional passed
    // there clears it. The nullopt in front keeps the folder.
    session->restart(std::nullopt, std::optional<QUrl>());
    qunsetenv("HALVENOR_FILE");
    EXPECT_EQ(session->file(), std::nullopt);
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(runningShells(), 1);
    const QString out = pathFor(QStringLiteral("env"));
    // Written under another name and then moved, so the file the test waits for appears with its
    // whole contents.
    session->emulator()->sendText(QStringLiteral("env -0 > '%1.part' && mv '%1.part' '%1'\r").arg(out));
    ASSERT_TRUE(waitForFile(out));
    const QStringList written = sessionEnvironmentEntries(readTestFile(out));
    // Shows that the list was really read, without which the missing HALVENOR_FILE below would
    // prove nothing.
    EXPECT_TRUE(written.contains(QStringLiteral("TERM_PROGRAM=Halvenor")));
    EXPECT_FALSE(std::any_of(written.begin(), written.end(),
                             [](const QString &entry) { return entry.startsWith(QStringLiteral("HALVENOR_FILE=")); }));
}

TEST_F(TerminalSessionTest, StartingARunningShellOrDestroyingTheSessionReportsOnce)
{
    std::unique_ptr<TerminalSession> session = makeSession(root());
    QSignalSpy running(session.get(), &TerminalSession::isRunningChanged);
    // The constructor has started the shell already, so this second start must neither launch
    // another nor report a change.
    session->start();
    EXPECT_EQ(running.size(), 0);
    EXPECT_EQ(emulatorOf(*session).calls.count(QStringLiteral("startChild")), 1);
    EXPECT_EQ(runningShells(), 1);
    // Destroyed while running: the supervisor hears that the shell stopped.
    session.reset();
    EXPECT_EQ(runningShells(), 0);
}

TEST_F(TerminalSessionTest, EachPreferenceChangeReappliesFontPaletteAndRendererOnce)
{
    AppSettings &settings = AppSettings::shared();
    // Starts from light, so that the later switch to dark is a real change whatever the machine
    // prefers.
    settings.setAppearance(AppearanceMode::light);
    std::unique_ptr<TerminalSession> session = makeSession(root());
    SessionCountingEmulator &emulator = emulatorOf(*session);
    // Changes reach the session through posted events. Those left from the setup are handled
    // before the list is cleared, or they would be counted as answers to the font change.
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    emulator.calls.clear();

    settings.setTerminalFontSize(17);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    // Comparing the whole list shows both that the font was set once and that colours and renderer
    // were left alone.
    EXPECT_EQ(emulator.calls, QStringList{QStringLiteral("setFont")});
    EXPECT_EQ(emulator.fonts.value(0), settings.terminalFont());
    EXPECT_EQ(emulator.font().pointSizeF(), 17);

    emulator.calls.clear();
    settings.setAppearance(AppearanceMode::dark);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(emulator.calls, QStringList{QStringLiteral("setColors")});
    EXPECT_EQ(emulator.colors().ansi, TerminalPalette::dark());
    EXPECT_EQ(emulator.colors().background, settings.currentTheme().background);
    EXPECT_TRUE(emulator.colors().brightColours);

    // The switch is asked for once: the note it writes is a change of the preferences too, and
    // must not switch again. Where OpenGL cannot start (the offscreen platform has no context)
    // the note says why.
    emulator.calls.clear();
    settings.setTerminalUsesMetalRenderer(true);
    ASSERT_TRUE(EventWaits::drainPostedEvents(6));
    EXPECT_EQ(emulator.calls, QStringList{QStringLiteral("setDrawsOnGpu")});
    EXPECT_EQ(emulator.gpuRequests, QList<bool>{true});
    // Must hold before the note is read below, because reading an empty optional is undefined.
    ASSERT_TRUE(settings.terminalRendererNote());
    const QString failed = QStringLiteral("OpenGL could not start, so the terminal is drawing in software. ");
    // Whether OpenGL starts depends on the machine, so the note is checked against what the
    // emulator really does and both outcomes pass.
    if (emulator.drawsOnGpu()) {
        EXPECT_EQ(*settings.terminalRendererNote(), QStringLiteral("Drawing with OpenGL."));
    } else {
        EXPECT_TRUE(settings.terminalRendererNote()->startsWith(failed));
        // Longer than the fixed sentence, so some reason follows it.
        EXPECT_GT(settings.terminalRendererNote()->size(), failed.size());
    }

    // A preference that changes nothing here touches nothing.
    emulator.calls.clear();
    // Flips whatever the setting was, so that it is a real change and not a value set again.
    settings.setWordWrap(!settings.wordWrap());
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(emulator.calls.isEmpty()) << emulator.calls.join(QLatin1Char(' ')).toStdString();
}

TEST_F(TerminalSessionTest, FocusComesOnTheNextTurn)
{
    // Declared before the session and so destroyed after it.
    QWidget window;
    std::unique_ptr<TerminalSession> session = makeSession(root());
    QWidget *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    session->view()->setParent(&window);
    window.show();
    // focusWidget() names the child last given focus in the window, active or not, so the test
    // does not depend on a window manager.
    other->setFocus();
    session->focus();
    // The request has not taken effect yet, so the old focus still stands until the posted events
    // are handled.
    EXPECT_EQ(window.focusWidget(), other);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(window.focusWidget(), session->view());
    // Takes the view out of the window again, since a widget deletes its children and the view
    // belongs to the emulator.
    session->view()->setParent(nullptr);
}

} // namespace
