// Starting the child off the main thread: what is typed while it starts reaches it, and a child
// given up before its process id is known is still ended and reaped, never left behind.

#include "Terminal/TerminalView.h"

#include "TerminalTestShell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <unistd.h>

using namespace TerminalTestShell;

namespace {

// This process's children as /proc shows them, zombies among them.
QSet<pid_t> spawnTestChildren()
{
    QSet<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber)
            continue;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        // state ppid ...
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toInt() == ::getpid())
            children.insert(pid);
    }
    return children;
}

QSet<pid_t> spawnTestNewChildren(const QSet<pid_t> &before)
{
    return spawnTestChildren() - before;
}

// Children started by the workers while the event loop stands still: nothing can end them
// before the loop turns again, so they are there to be found.
QSet<pid_t> spawnTestChildrenStartedWithoutTheLoop(const QSet<pid_t> &before, qsizetype count)
{
    QElapsedTimer clock;
    clock.start();
    QSet<pid_t> added;
    while (added.size() < count && clock.elapsed() < EventWaits::deadlineMs) {
        added = spawnTestNewChildren(before);
        std::this_thread::yield();
    }
    return added;
}

bool spawnTestProcessGone(pid_t pid)
{
    return QTest::qWaitFor([pid] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, EventWaits::deadlineMs);
}

} // namespace

TEST(TerminalViewSpawnTest, WhatIsTypedWhileTheChildStartsReachesIt)
{
    TerminalView view(options());
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("read line; echo \"got-$line\""))));
    EXPECT_TRUE(view.isChildRunning());
    EXPECT_TRUE(view.sendText(QStringLiteral("early\r")));
    EXPECT_TRUE(waitForText(view, QStringLiteral("got-early")));
    view.terminate();
}

TEST(TerminalViewSpawnTest, AChildGivenUpRightAfterItsStartIsEndedAndReaped)
{
    enum class GivenUp { Terminated, ViewDeleted, StartedAgain };
    for (const GivenUp way : {GivenUp::Terminated, GivenUp::ViewDeleted, GivenUp::StartedAgain}) {
        ASSERT_TRUE(EventWaits::drainPostedEvents());
        const QSet<pid_t> before = spawnTestChildren();
        auto view = std::make_unique<TerminalView>(options());
        QSignalSpy ended(view.get(), &TerminalView::childEnded);
        ASSERT_TRUE(view->startChild(shLaunch(QStringLiteral("exec sleep 60"))));
        switch (way) {
        case GivenUp::Terminated:
            view->terminate();
            EXPECT_FALSE(view->isChildRunning());
            break;
        case GivenUp::ViewDeleted: view.reset(); break;
        case GivenUp::StartedAgain: ASSERT_TRUE(view->startChild(shLaunch(QStringLiteral("echo second-$$; exec sleep 60")))); break;
        }
        const bool again = way == GivenUp::StartedAgain;
        QSet<pid_t> started = spawnTestChildrenStartedWithoutTheLoop(before, again ? 2 : 1);
        ASSERT_EQ(started.size(), again ? 2 : 1) << int(way);
        if (again) {
            const QRegularExpression secondPid(QStringLiteral("second-\\d+\n"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->screenText().contains(secondPid); }, EventWaits::deadlineMs));
            const pid_t second = view->screenText().section(QStringLiteral("second-"), 1).section(QLatin1Char('\n'), 0, 0).toInt();
            EXPECT_TRUE(started.remove(second));
            EXPECT_TRUE(view->isChildRunning());
        }
        const pid_t first = *started.begin();
        // Gone from /proc: hung up and reaped, not left a zombie.
        EXPECT_TRUE(spawnTestProcessGone(first)) << int(way);
        if (view) {
            view->terminate();
            EXPECT_TRUE(ended.isEmpty()) << int(way);
        }
        EXPECT_TRUE(QTest::qWaitFor([&before] { return spawnTestNewChildren(before).isEmpty(); }, EventWaits::deadlineMs))
            << int(way);
    }
}

TEST(TerminalViewSpawnTest, ManyQuickStartsAndEndsLeaveNoProcessBehind)
{
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    const QSet<pid_t> before = spawnTestChildren();
    {
        TerminalView view(options());
        QSignalSpy ended(&view, &TerminalView::childEnded);
        for (int i = 0; i < 30; ++i) {
            const QString up = QStringLiteral("up-%1.").arg(i);
            ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("echo %1; exec sleep 60").arg(up))));
            // Given up before the worker started it, while it starts, and once it runs; by a
            // terminate or by the next start.
            if (i % 3 == 1)
                QCoreApplication::processEvents();
            if (i % 3 == 2) {
                ASSERT_TRUE(waitForText(view, up));
            }
            if (i % 2 == 0)
                view.terminate();
        }
        // The last start runs to its output: every start before it has been handed to the worker.
        ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("echo last; exec sleep 60"))));
        ASSERT_TRUE(waitForText(view, QStringLiteral("last")));
        EXPECT_TRUE(ended.isEmpty());
    }
    EXPECT_TRUE(QTest::qWaitFor([&before] { return spawnTestNewChildren(before).isEmpty(); }, EventWaits::deadlineMs));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(spawnTestNewChildren(before).isEmpty());
}
