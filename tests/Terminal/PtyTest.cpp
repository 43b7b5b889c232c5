// The pty: what is written goes to the child at once while the master takes it, and what it
// cannot take yet waits, in order, for the event loop; a flood read on a thread of its own comes
// whole and in order, and reading comes back to the caller's thread once the output is quiet.

#include "Terminal/Pty.h"

#include "TerminalTestShell.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TerminalTestShell;

namespace {

// Reads the child's output until it holds `text`.
bool readUntil(Pty &pty, QByteArray &output, const QByteArray &text)
{
    return QTest::qWaitFor([&] {
        pty.read(output, 4096);
        return output.contains(text);
    }, EventWaits::deadlineMs);
}

TEST(PtyTest, BytesGoOutAtOnceAndInOrderBehindWhatWaits)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString received = folder.filePath(QStringLiteral("received"));
    Pty pty;
    ASSERT_TRUE(pty.start(shLaunch(QStringLiteral("stty raw -echo; echo ready; exec cat > '%1'").arg(received)), 24, 80));
    QByteArray output;
    ASSERT_TRUE(readUntil(pty, output, "ready"));

    ASSERT_TRUE(pty.enqueue("x"));
    EXPECT_EQ(pty.queuedBytes(), 0) << "a key into an idle terminal waits for no turn of the event loop";

    // More than the pty holds: the rest waits, and what comes after goes behind it.
    const QByteArray flood(1024 * 1024, 'a');
    ASSERT_TRUE(pty.enqueue(flood));
    EXPECT_GT(pty.queuedBytes(), 0);
    ASSERT_TRUE(pty.enqueue("end"));
    const qsizetype total = 1 + flood.size() + 3;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(received).size() >= total; }, EventWaits::deadlineMs));
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), total);
    EXPECT_EQ(bytes, "x" + flood + "end");
    EXPECT_EQ(pty.queuedBytes(), 0);
}

TEST(PtyTest, AFloodReadOnAThreadComesWholeAndInOrder)
{
    Pty pty;
    ASSERT_TRUE(pty.start(shLaunch(QStringLiteral("stty -opost; echo start; read x; seq 1 200000; read x; echo after")), 24, 80));
    QByteArray output;
    ASSERT_TRUE(readUntil(pty, output, "start"));
    pty.readOnThread();
    ASSERT_TRUE(pty.readsOnThread());
    output.clear();
    ASSERT_TRUE(pty.enqueue("\r"));
    QByteArray expected;
    for (int number = 1; number <= 200000; ++number)
        expected += QByteArray::number(number) + '\n';
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pty.read(output, 4096);
        return output.endsWith("\n200000\n");
    }, EventWaits::deadlineMs));
    // After the typed line's echo.
    EXPECT_EQ(output.trimmed(), expected.trimmed());

    // Quiet: the thread stops, and what follows is read here again, to the end.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pty.read(output, 4096);
        return !pty.readsOnThread();
    }, EventWaits::deadlineMs));
    output.clear();
    ASSERT_TRUE(pty.enqueue("\r"));
    ASSERT_TRUE(readUntil(pty, output, "after"));
    EXPECT_FALSE(pty.readsOnThread());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty.read(output, 4096) == Pty::ReadResult::Closed; }, EventWaits::deadlineMs));
}

TEST(PtyTest, TheEndOfAFloodReadOnAThreadIsTheEndOfTheOutput)
{
    Pty pty;
    ASSERT_TRUE(pty.start(shLaunch(QStringLiteral("stty -opost; read x; seq 1 100000")), 24, 80));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pty.isStarting(); }, EventWaits::deadlineMs));
    pty.readOnThread();
    ASSERT_TRUE(pty.readsOnThread());
    ASSERT_TRUE(pty.enqueue("\r"));
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty.read(output, 4096) == Pty::ReadResult::Closed; }, EventWaits::deadlineMs));
    EXPECT_TRUE(output.endsWith("\n99999\n100000\n")) << output.right(40).toStdString();
    EXPECT_FALSE(pty.readsOnThread());
}

} // namespace
