// What a child printing from /bin/sh reports through the view: its title (cleaned and cut), its
// folder (OSC 7), and the clipboard writes (OSC 52) the view ignores.

#include "Terminal/TerminalTitle.h"
#include "Terminal/TerminalView.h"

#include "TerminalTestShell.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace TerminalTestShell;

namespace {

// Runs a shell script in the view until its child ends, then reads what arrived on signal spies,
// the screen or the clipboard. The spies have to be connected before the run, because the reports
// come while it lasts. A false result means that the child did not start or did not end within the
// deadline. The bell test needs no child and writes straight to the screen.
bool runToEnd(TerminalView &view, const QString &script)
{
    QSignalSpy ended(&view, &TerminalView::childEnded);
    if (!view.startChild(shLaunch(script)))
        return false;
    return ended.wait(EventWaits::deadlineMs) || !ended.isEmpty();
}

QStringList titlesOf(const QSignalSpy &titles)
{
    QStringList result;
    for (const QList<QVariant> &arguments : titles)
        result << arguments.at(0).toString();
    return result;
}

TEST(TerminalViewReportsTest, TitlesArriveWithoutControlCharactersAndCut)
{
    struct Case {
        const char *script;
        QString title;
    };
    const Case cases[] = {
        {R"sh(printf '\033]2;plain title\007')sh", QStringLiteral("plain title")},
        {R"sh(printf '\033]0;tab\there\001and\177more\033\\')sh", QStringLiteral("tabhereandmore")},
        {R"sh(printf '\033]2;%s\007' "$(printf '%02000d' 0 | tr 0 t)")sh", QString(TerminalTitle::maxLength, QLatin1Char('t'))},
        {R"sh(printf '\033]2;\303\251t\303\251\007')sh", QStringLiteral("\u00e9t\u00e9")},
    };
    for (const Case &test : cases) {
        TerminalView view(options());
        QSignalSpy titles(&view, &TerminalView::titleChanged);
        ASSERT_TRUE(runToEnd(view, QString::fromUtf8(test.script))) << test.script;
        // The whole list is compared, so a second report of the same title would fail as well.
        EXPECT_EQ(titlesOf(titles), QStringList{test.title}) << test.script;
    }
}

TEST(TerminalViewReportsTest, AMegabyteTitleLeavesTheTerminalWorking)
{
    TerminalView view(options());
    QSignalSpy titles(&view, &TerminalView::titleChanged);
    // The title sequence stays open while 1048576 bytes of m pass through it, and only then is it
    // closed. A second, short title and a printed word follow, to show that the parser has found
    // its way back to ordinary text.
    ASSERT_TRUE(runToEnd(view, QStringLiteral(
        R"sh(printf '\033]2;'; head -c 1048576 /dev/zero | tr '\0' m; printf '\007\033]2;after\007'; echo done)sh")));
    // The screen has to begin with "done", so none of the title's bytes may have spilled onto it.
    EXPECT_TRUE(view.screenText().startsWith(QStringLiteral("done"))) << view.screenText().left(200).toStdString();
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("after"));
    for (const QString &title : titlesOf(titles))
        EXPECT_LE(title.size(), TerminalTitle::maxLength);
}

TEST(TerminalViewReportsTest, TheFolderIsReportedAsTheChildWroteIt)
{
    TerminalView view(options());
    QSignalSpy folders(&view, &TerminalView::workingDirectoryReported);
    // The doubled percent sign is printf's way of writing one, so the child sends "a%20b" and the
    // folder must arrive still encoded.
    ASSERT_TRUE(runToEnd(view, QStringLiteral(R"sh(printf '\033]7;file://host/tmp/a%%20b\007'; printf '\033]7;file://host/srv\033\\'; echo)sh")));
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.last().at(0).toString(), QStringLiteral("file://host/srv"));
    // The two folders come close together. The last must be reported, while the first is checked
    // only if it was reported separately.
    if (folders.size() == 2) {
        EXPECT_EQ(folders.first().at(0).toString(), QStringLiteral("file://host/tmp/a%20b"));
    }
}

TEST(TerminalViewReportsTest, AClipboardWriteFromTheChildIsIgnored)
{
    // Set before the child runs, so that a write by the child would replace a known text.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's"));
    TerminalView view(options());
    // "aGVsbG8=" is "hello".
    ASSERT_TRUE(runToEnd(view, QStringLiteral(R"sh(printf '\033]52;c;aGVsbG8=\007\033]52;p;aGVsbG8=\033\\'; echo printed)sh")));
    EXPECT_TRUE(view.screenText().startsWith(QStringLiteral("printed")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's"));
}

TEST(TerminalViewReportsTest, TheBellNeitherFlashesNorRepaints)
{
    TerminalView view(options());
    view.show();
    view.writeToScreen("text");
    // The written text is drawn before the first image is taken, so any difference afterwards
    // would come from the bell.
    view.redraw();
    const QImage before = view.grab().toImage();
    QSignalSpy bells(&view, &TerminalView::bell);
    view.writeToScreen("\a");
    EXPECT_EQ(bells.size(), 1);
    EXPECT_EQ(view.grab().toImage(), before);
}

} // namespace
