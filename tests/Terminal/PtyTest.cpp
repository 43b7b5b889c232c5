// The pty's input side: what is written goes to the child at once while the master takes it,
// and what it cannot take yet waits, in order, for the event loop.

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

} // namespace
