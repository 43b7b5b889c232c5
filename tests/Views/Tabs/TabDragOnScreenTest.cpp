// Tabs dragged for real, through Qt's drag session on an X server, with the pointer moved by
// the server's test extension (xdotool). The offscreen platform runs no drag session, so a run
// offscreen starts a private X server (xvfb-run) and runs this test again on it.

#include "Views/EditorAreaFixture.h"

#include "Core/Panes/TabDragState.h"
#include "Editor/EditorContainerView.h"
#include "Views/Tabs/TabItemView.h"
#include "Views/Tabs/TabStripView.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

bool onScreen()
{
    return qgetenv("QT_QPA_PLATFORM") == "xcb";
}

class TabDragOnScreenTest : public EditorAreaFixture {
protected:
    void SetUp() override
    {
        EditorAreaFixture::SetUp();
        area->setWindowFlag(Qt::FramelessWindowHint);
        area->move(0, 0);
        area->resize(1000, 500);
        area->show();
    }

    // Presses on `from`, moves the pointer to `to` in small steps and releases it there, while
    // the event loop runs (the drag session runs inside it).
    void drag(QPoint from, QPoint to)
    {
        QStringList steps{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                          QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = from + (to - from) * step / 10;
            steps << QStringLiteral("sleep") << QStringLiteral("0.08") << QStringLiteral("mousemove")
                  << QString::number(at.x()) << QString::number(at.y());
        }
        steps << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess pointer;
        pointer.start(QStringLiteral("xdotool"), steps);
        ASSERT_TRUE(pointer.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&pointer] { return pointer.state() == QProcess::NotRunning; }, 60'000));
        arrived();
    }

    // Until the window has had every event the server sent it so far, and what they set off.
    void arrived()
    {
        QGuiApplication::sync();
        ASSERT_TRUE(EventWaits::drainPostedEvents());
        settle();
    }

    QPoint onTab(qsizetype paneIndex, qsizetype tabIndex)
    {
        return pane(paneIndex)->tabStrip()->tabs().at(tabIndex)->mapToGlobal(QPoint(20, 14));
    }
};

TEST_F(TabDragOnScreenTest, ATabMovesToAnotherPaneAndIsNoTextForAnEditor)
{
    if (!onScreen()) {
        const QString run = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (run.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xvfb-run and xdotool";
        QProcess again;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        again.setProcessEnvironment(environment);
        again.setProcessChannelMode(QProcess::MergedChannels);
        again.start(run, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=TabDragOnScreenTest.*")});
        ASSERT_TRUE(again.waitForFinished(90000));
        const QString output = QString::fromLocal8Bit(again.readAll());
        EXPECT_EQ(again.exitCode(), 0) << output.toStdString();
        return;
    }

    EditorDocument &a = file(QStringLiteral("A"), QStringLiteral("alpha\n"));
    EditorDocument &b = file(QStringLiteral("B"), QStringLiteral("beta\n"));
    EditorDocument &c = file(QStringLiteral("C"), QStringLiteral("gamma\n"));
    workspace->select(a);
    workspace->select(b);
    workspace->setLayout(SplitLayout::twoColumns);
    workspace->activateGroup(1);
    workspace->select(c);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    arrived();

    // Onto the first tab of the other pane: it lands in front of it, with its editor.
    EditorSession *editorOfA = EditorSession::in(a, workspace->groups().at(0).id);
    drag(onTab(0, 0), onTab(1, 0));
    EXPECT_EQ(describe(), (QStringList{"B*", "A* C"}));
    EXPECT_EQ(pane(1)->hostedSession(), editorOfA);
    EXPECT_FALSE(workspace->tabDrag().documentID());

    // Released over an editor: no target, nothing inserted, and the drag is forgotten.
    const QWidget *text = pane(0)->hostedSession()->containerView();
    drag(onTab(1, 0), text->mapToGlobal(text->rect().center()));
    EXPECT_EQ(b.textStorage().string(), QStringLiteral("beta\n"));
    EXPECT_EQ(a.textStorage().string(), QStringLiteral("alpha\n"));
    EXPECT_FALSE(workspace->tabDrag().documentID());
}

} // namespace
