// The terminal view on a real pseudo-terminal and /bin/sh: the child's session and terminal,
// its size, what it prints, how it ends, and what keys send it.

#include "Terminal/TerminalView.h"

#include "TerminalTestShell.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace TerminalTestShell;

namespace {

// The fields of /proc/PID/stat after the command name: session, terminal and its foreground
// process group.
struct ChildTerminalFields {
    // The fields stay at -1 when the stat file cannot be opened. No process has that id, so the
    // comparison with the shell's pid then fails. A terminal of 0 is what /proc shows for a
    // process without one.
    long session = -1;
    long terminal = -1;
    long foregroundGroup = -1;
};

ChildTerminalFields childTerminalFields(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    // The command name may itself contain blanks and parentheses, so splitting starts two
    // characters after the last ')'. From "42 (sh) S 1 42 42 34816 42" this leaves S at index 0,
    // the session 42 at 3, the terminal 34816 at 4 and the foreground group 42 at 5.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // state ppid pgrp session tty_nr tpgid
    return {fields.value(3).toLong(), fields.value(4).toLong(), fields.value(5).toLong()};
}

// Waits for childEnded and takes it from the spy. The two optionals mean different things: an
// empty outer one says that no end was reported in time, an empty inner one that the child ended
// without an exit code, as when a signal killed it.
std::optional<std::optional<int>> endOf(QSignalSpy &ended)
{
    // wait() is true only for a signal that arrives during the wait. One recorded earlier lets it
    // run out and return false, so the spy's own list is looked at before giving up.
    if (!ended.wait(EventWaits::deadlineMs) && ended.isEmpty())
        return std::nullopt;
    return ended.takeFirst().at(0).value<std::optional<int>>();
}

TEST(TerminalViewTest, TheChildLeadsASessionOnThePty)
{
    TerminalView view(options());
    // The final read keeps the shell alive, so its /proc entry still exists when the test opens
    // it.
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("tty; printf 'pid %s\\n' $$; read x"))));
    ASSERT_TRUE(waitForText(view, QStringLiteral("pid ")));
    EXPECT_TRUE(view.screenText().startsWith(view.terminalName() + QLatin1Char('\n'))) << view.screenText().toStdString();
    EXPECT_TRUE(view.terminalName().startsWith(QStringLiteral("/dev/pts/")));

    const pid_t pid = view.screenText().section(QStringLiteral("pid "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
    const ChildTerminalFields fields = childTerminalFields(pid);
    EXPECT_EQ(fields.session, pid) << "the shell leads its own session";
    EXPECT_EQ(fields.foregroundGroup, pid) << "and owns the terminal's foreground group";
    EXPECT_NE(fields.terminal, 0) << "the pty is its controlling terminal";
    view.terminate();
}

TEST(TerminalViewTest, SttySizeFollowsAResize)
{
    TerminalView view(options());
    // The first read holds the second "stty size" back until the view has been resized; "\r" then
    // ends it, as the terminal's line discipline turns that into a newline.
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("stty size; echo ready; read x; stty size; echo done"))));
    ASSERT_TRUE(waitForText(view, QStringLiteral("ready")));
    const QString first = QStringLiteral("%1 %2").arg(view.screen().rows()).arg(view.screen().columns());
    EXPECT_TRUE(view.screenText().startsWith(first)) << view.screenText().toStdString();

    view.show();
    // The spy is made after show(), so a size change caused by showing is not counted. Growing
    // both width and height in one resize must give exactly one sizeChanged.
    QSignalSpy resized(&view, &TerminalView::sizeChanged);
    view.resize(view.width() + int(10 * view.cellSize().width()), view.height() + int(3 * view.cellSize().height()));
    ASSERT_EQ(resized.size(), 1);
    const QString second = QStringLiteral("%1 %2").arg(view.screen().rows()).arg(view.screen().columns());
    EXPECT_NE(second, first);
    ASSERT_TRUE(view.sendText(QStringLiteral("\r")));
    ASSERT_TRUE(waitForText(view, QStringLiteral("done")));
    // Looking for the size directly before "done" ties it to the second stty, whose output follows
    // the resize.
    EXPECT_TRUE(view.screenText().contains(second + QStringLiteral("\ndone"))) << view.screenText().toStdString();
}

TEST(TerminalViewTest, PrintedColoursWideAndCombiningCharactersReachTheCells)
{
    TerminalView view(options());
    // Octal escapes carry the UTF-8 bytes: \344\270\255 is one wide character, and \314\201 an
    // accent that combines with the e before it. The cells are R 0, O 1, B 2, a blank 3, the wide
    // character 4-5, e 6 and "!" 7; the accent takes no cell of its own but appears in the row's
    // text.
    ASSERT_TRUE(view.startChild(shLaunch(
        QStringLiteral("printf '\\033[31mR\\033[1;38;5;208mO\\033[48;2;1;2;3mB\\033[0m \\344\\270\\255e\\314\\201!\\n'; exit 0"))));
    QSignalSpy ended(&view, &TerminalView::childEnded);
    // The end is reported after the last output, so once it has come the whole line is in the
    // cells.
    ASSERT_TRUE(endOf(ended).has_value());
    const TerminalRow &row = view.screen().row(0);
    EXPECT_EQ(row.cells[0].foreground, (TerminalColor{TerminalColor::Indexed, 1}));
    EXPECT_EQ(row.cells[1].foreground, (TerminalColor{TerminalColor::Indexed, 208}));
    EXPECT_TRUE(row.cells[1].attributes & TerminalAttribute::bold);
    EXPECT_EQ(row.cells[2].background, (TerminalColor{TerminalColor::Rgb, 1, 2, 3}));
    EXPECT_EQ(row.cells[4].character, U'\u4e2d');
    EXPECT_TRUE(row.cells[4].attributes & TerminalAttribute::wide);
    EXPECT_EQ(row.cells[6].character, U'e');
    EXPECT_EQ(TerminalScreen::rowText(row), QStringLiteral("ROB \u4e2de\u0301!"));
}

TEST(TerminalViewTest, TheEndIsReportedWithItsCodeAfterTheLastOutput)
{
    struct Case {
        const char *script;
        std::optional<int> exitCode;
    };
    const Case cases[] = {
        {"printf 'last words'; exit 3", 3},
        {"printf 'last words'; kill -9 $$", std::nullopt},
        {"printf 'last words'; exit 0", 0},
    };
    for (const Case &test : cases) {
        TerminalView view(options());
        QString textAtEnd;
        // The text is taken inside the signal. Read after the wait, it could also include output
        // that was parsed only after the end had been reported.
        QObject::connect(&view, &TerminalView::childEnded, &view, [&] { textAtEnd = view.screenText(); });
        QSignalSpy ended(&view, &TerminalView::childEnded);
        ASSERT_TRUE(view.startChild(shLaunch(QString::fromLatin1(test.script))));
        const auto end = endOf(ended);
        ASSERT_TRUE(end.has_value()) << test.script;
        EXPECT_EQ(*end, test.exitCode) << test.script;
        EXPECT_TRUE(textAtEnd.startsWith(QStringLiteral("last words"))) << test.script;
        EXPECT_FALSE(view.isChildRunning());
    }
}

TEST(TerminalViewTest, AChildThatCannotStartIsReportedAsEnded)
{
    TerminalView view(options());
    QSignalSpy ended(&view, &TerminalView::childEnded);
    TerminalEmulatorLaunch launch = shLaunch(QStringLiteral("exit 0"));
    launch.executable = QStringLiteral("/nonexistent/shell");
    // The failure is told twice: by the returned error, which names the executable, and by
    // childEnded without an exit code, so code that listens only to the signal also learns of it.
    const auto started = view.startChild(launch);
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().message.contains(QStringLiteral("/nonexistent/shell")));
    const auto end = endOf(ended);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, std::nullopt);
}

TEST(TerminalViewTest, TheAlternateScreenGivesTheMainOneBack)
{
    TerminalView view(options());
    QSignalSpy ended(&view, &TerminalView::childEnded);
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral(
        "printf 'main screen\\n\\033[?1049h\\033[Hfull-screen program'; read x; printf '\\033[?1049lback\\n'"))));
    ASSERT_TRUE(waitForText(view, QStringLiteral("full-screen program")));
    EXPECT_FALSE(view.screenText().contains(QStringLiteral("main screen")));
    // Lets the script go on to leave the alternate screen. Any echo of this key lands there and is
    // discarded with it, so "back" follows "main screen" directly, at the cursor position saved on
    // entry.
    view.sendText(QStringLiteral("\r"));
    ASSERT_TRUE(endOf(ended).has_value());
    EXPECT_TRUE(view.screenText().startsWith(QStringLiteral("main screen\nback"))) << view.screenText().toStdString();
    EXPECT_FALSE(view.screenText().contains(QStringLiteral("full-screen")));
}

TEST(TerminalViewTest, KeysSendWhatATerminalSends)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        const char *odBytes; // od -c of what the child reads, the '.' sent after the key included
    };
    // A modifier on a cursor key is sent as 1 plus its bits, Shift 1 and Ctrl 4, hence "1 ; 2 C"
    // and "1 ; 5 A". Alt puts an escape before the character. Backspace sends 177 although Qt's
    // text for it is "\b". od prints bytes outside printable ASCII as three octal digits, so the
    // two UTF-8 bytes of U+00E9 read "303 251".
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", "a ."},
        {Qt::Key_A, Qt::ShiftModifier, "A", "A ."},
        {Qt::Key_Return, Qt::NoModifier, "\r", "\\r ."},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "\\r ."},
        {Qt::Key_Tab, Qt::NoModifier, "\t", "\\t ."},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", "033 [ Z ."},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "177 ."},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "033 ."},
        {Qt::Key_Up, Qt::NoModifier, "", "033 [ A ."},
        {Qt::Key_Down, Qt::NoModifier, "", "033 [ B ."},
        {Qt::Key_Right, Qt::NoModifier, "", "033 [ C ."},
        {Qt::Key_Left, Qt::NoModifier, "", "033 [ D ."},
        {Qt::Key_Up, Qt::ControlModifier, "", "033 [ 1 ; 5 A ."},
        {Qt::Key_Right, Qt::ShiftModifier, "", "033 [ 1 ; 2 C ."},
        {Qt::Key_Home, Qt::NoModifier, "", "033 [ H ."},
        {Qt::Key_End, Qt::NoModifier, "", "033 [ F ."},
        {Qt::Key_PageUp, Qt::NoModifier, "", "033 [ 5 ~ ."},
        {Qt::Key_PageDown, Qt::NoModifier, "", "033 [ 6 ~ ."},
        {Qt::Key_Insert, Qt::NoModifier, "", "033 [ 2 ~ ."},
        {Qt::Key_Delete, Qt::NoModifier, "", "033 [ 3 ~ ."},
        {Qt::Key_F1, Qt::NoModifier, "", "033 O P ."},
        {Qt::Key_F4, Qt::NoModifier, "", "033 O S ."},
        {Qt::Key_F5, Qt::NoModifier, "", "033 [ 1 5 ~ ."},
        {Qt::Key_F12, Qt::NoModifier, "", "033 [ 2 4 ~ ."},
        {Qt::Key_C, Qt::ControlModifier, "\x03", "003 ."},
        {Qt::Key_A, Qt::ControlModifier, "\x01", "001 ."},
        {Qt::Key_Z, Qt::ControlModifier, "\x1a", "032 ."},
        {Qt::Key_X, Qt::AltModifier, "x", "033 x ."},
        {Qt::Key_5, Qt::KeypadModifier, "5", "5 ."},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", "+ ."},
        {Qt::Key_Eacute, Qt::NoModifier, "\u00e9", "303 251 ."},
    };
    for (const Case &test : cases) {
        TerminalView view(options());
        const QString odText = QString::fromLatin1(test.odBytes);
        // One token stands for one byte: "033 [ A ." makes head wait for 4. If the key sends too
        // little, head goes on waiting and "end" does not appear; if it sends too much, the '.'
        // falls outside the count and the texts differ.
        const qsizetype byteCount = odText.split(QLatin1Char(' ')).size();
        // Raw mode, so that the line discipline passes every byte on as it comes.
        ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("stty raw -echo; echo ready; head -c %1 | od -An -c; echo end").arg(byteCount))));
        // Typing before "ready" could reach the terminal while it still edits lines and echoes,
        // and Ctrl+C would then interrupt the shell instead of arriving as 003.
        ASSERT_TRUE(waitForText(view, QStringLiteral("ready")));
        QKeyEvent press(QEvent::KeyPress, test.key, test.modifiers, QString::fromUtf8(test.text));
        QApplication::sendEvent(&view, &press);
        view.sendText(QStringLiteral("."));
        ASSERT_TRUE(waitForText(view, QStringLiteral("end"))) << test.odBytes;
        // od pads its columns, and raw mode leaves line feeds without a carriage return;
        // simplified() reduces all of that to single blanks.
        const QString received = view.screenText().section(QStringLiteral("ready"), 1).section(QStringLiteral("end"), 0, 0).simplified();
        EXPECT_EQ(received, odText) << "key " << test.key << " modifiers " << test.modifiers;
        view.terminate();
    }
}

TEST(TerminalViewTest, APasteIntoAChildThatDoesNotReadIsCappedWithABell)
{
    TerminalView view(options());
    QSignalSpy bells(&view, &TerminalView::bell);
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("echo ready; exec sleep 60"))));
    ASSERT_TRUE(waitForText(view, QStringLiteral("ready")));
    const QString megabyte(1024 * 1024, QLatin1Char('p'));
    // Eight pastes of 1 MiB meet a limit of 4 MiB: the first four are accepted, and the other four
    // are each refused with one bell. The child is a sleep that never reads, so the queue cannot
    // empty into it.
    int accepted = 0;
    for (int i = 0; i < 8; ++i)
        accepted += view.sendText(megabyte) ? 1 : 0;
    EXPECT_EQ(accepted, 4);
    EXPECT_LE(view.queuedInputBytes(), 4 * 1024 * 1024);
    EXPECT_EQ(bells.size(), 4);
    // A key still goes in: typed bytes are never dropped.
    QTest::keyClick(&view, Qt::Key_A);
    // The bound is lower than 4 MiB because the kernel's own pty buffer may already have taken
    // some of the queue.
    EXPECT_GT(view.queuedInputBytes(), 3 * 1024 * 1024);
    view.terminate();
}

TEST(TerminalViewTest, AChildThatClosesItsOutputAndKeepsRunningCostsNothing)
{
    TerminalView view(options());
    QSignalSpy ended(&view, &TerminalView::childEnded);
    // The shell closes all three of its descriptors on the pty and then lives on for a second. The
    // exit code 4 must still arrive, so the end has to follow the process and not the closing of
    // its output.
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("echo closing; exec 0<&- 1>&- 2>&-; sleep 1; exit 4"))));
    // RUSAGE_SELF counts processor time of this process alone, so waiting is free and only a loop
    // spinning on the closed pty would show up.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto end = endOf(ended);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, 4);
    EXPECT_TRUE(view.screenText().startsWith(QStringLiteral("closing")));
    // The difference in microseconds may be negative and still adds up: from 1.9 s to 2.1 s gives
    // 1 - 0.8 = 0.2.
    const double spent = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec + after.ru_stime.tv_sec - before.ru_stime.tv_sec)
        + double(after.ru_utime.tv_usec - before.ru_utime.tv_usec + after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(spent, 0.5) << "the closed pty is not polled while the child sleeps";
}

TEST(TerminalViewTest, TerminatingEndsTheWholeProcessGroupAndReportsNothing)
{
    TerminalView view(options());
    QSignalSpy ended(&view, &TerminalView::childEnded);
    // An ignored signal stays ignored across exec, so the sleep disregards SIGHUP as the shell
    // does. A shell without job control also keeps it in its own process group, where a kill of
    // the group reaches it.
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("trap '' HUP; sleep 60 & echo \"child $!\"; wait"))));
    ASSERT_TRUE(waitForText(view, QStringLiteral("child ")));
    const pid_t sleeper = view.screenText().section(QStringLiteral("child "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
    // A pid that could not be parsed would be 0, and as /proc/0 does not exist the wait below
    // would succeed at once.
    ASSERT_GT(sleeper, 1);
    view.terminate();
    // The shell ignores SIGHUP: the kill two seconds later ends it and the sleep of its group.
    EXPECT_TRUE(QTest::qWaitFor([sleeper] { return !QFile::exists(QStringLiteral("/proc/%1").arg(sleeper)); }, EventWaits::deadlineMs));
    EXPECT_TRUE(ended.isEmpty());
}

TEST(TerminalViewTest, AFloodOfOutputLeavesTheEventLoopTurning)
{
    TerminalView view(options());
    QSignalSpy ended(&view, &TerminalView::childEnded);
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("i=0; while [ $i -lt 20 ]; do cat /usr/include/stdio.h; i=$((i+1)); done; echo finished"))));
    // Timers keep firing while the output is parsed: no turn of the loop takes long.
    int ticks = 0;
    // A timer fires only when the event loop turns, so the ticks count turns made while endOf
    // waits. Parsing all the output in one go would leave them at 3 or fewer.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    ASSERT_TRUE(endOf(ended).has_value());
    EXPECT_TRUE(view.screenText().contains(QStringLiteral("finished")));
    EXPECT_GT(ticks, 3);
}

} // namespace
