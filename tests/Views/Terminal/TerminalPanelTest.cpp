#include "Views/Terminal/TerminalPanelView.h"

#include "Core/Terminals/TerminalWindowFixture.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Terminal/TerminalBindingOptionButton.h"
#include "Views/Terminal/TerminalPaneContainer.h"
#include "Views/Terminal/TerminalPaneView.h"
#include "Views/Terminal/TerminalPanelContent.h"
#include "support/EventWaits.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

class TerminalPanelTest : public TerminalWindowTest {
protected:
    void SetUp() override
    {
        TerminalWindowTest::SetUp();
        panel = std::make_unique<TerminalPanelView>(*workspace, [this] { return available; });
        panel->resize(900, 400);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    void TearDown() override
    {
        panel.reset();
        TerminalWindowTest::TearDown();
    }

    TerminalPanelContent &content() const { return panel->content(); }
    static void settle() { ASSERT_TRUE(EventWaits::drainPostedEvents()); }
    // The panes drawn, each marked or not.
    QList<bool> marks() const
    {
        QList<bool> marked;
        for (TerminalPaneView *pane : content().paneViews())
            marked << pane->isMarked();
        return marked;
    }

    double available = 0;
    std::unique_ptr<TerminalPanelView> panel;
};

TEST_F(TerminalPanelTest, HeightTable)
{
    struct Case {
        double stored;
        double available;
        int height;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case &item : {Case{2000, 0, 1200}, Case{2000, 1000, 840}, Case{2000, 200, 80}, Case{50, 0, 80},
                             Case{220, 0, 220}, Case{nan, 0, 80}, Case{-5, 0, 80}, Case{1e9, 0, 1200}}) {
        SCOPED_TRACE(item.stored);
        workspace->chrome().setTerminalHeight(item.stored);
        available = item.available;
        EXPECT_EQ(panel->panelHeight(), item.height);
        // Only a drag writes the stored height.
        EXPECT_TRUE(workspace->chrome().terminalHeight() == item.stored || std::isnan(item.stored));
    }
}

// A panel that starts hidden without terminals makes its content once it shows, shown with it
// rather than a turn later, or once a terminal starts while it stays hidden.
TEST_F(TerminalPanelTest, AHiddenPanelMakesItsContentAsItShowsOrAsATerminalStarts)
{
    QWidget window;
    const auto makeHidden = [&] {
        auto *hidden = new TerminalPanelView(*workspace, [] { return 0.0; }, &window);
        hidden->hide();
        return hidden;
    };
    const auto contents = [](const TerminalPanelView *view) { return view->findChildren<TerminalPanelContent *>(); };
    TerminalPanelView *shown = makeHidden();
    TerminalPanelView *staying = makeHidden();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(contents(shown).isEmpty());
    shown->show();
    ASSERT_EQ(contents(shown).size(), 1);
    EXPECT_TRUE(contents(shown).first()->isVisible());

    EXPECT_TRUE(contents(staying).isEmpty());
    terminals().startDocumentTerminal(*opened(QStringLiteral("a.txt"), "a\n"), false, false);
    settle();
    EXPECT_EQ(contents(staying).size(), 1);
    EXPECT_TRUE(staying->isHidden());
}

// The first chooser while the group on screen holds no terminal, the additional one while the
// window asks, and otherwise the panes: a lone one without a focus mark.
TEST_F(TerminalPanelTest, TheContentFollowsTheController)
{
    settle();
    EXPECT_EQ(content().shownKind(), QStringLiteral("first"));
    EditorDocument *a = opened(QStringLiteral("a.txt"), "a\n");
    TerminalSession *first = terminals().startDocumentTerminal(*a, false, false);
    settle();
    EXPECT_EQ(content().shownKind(), QStringLiteral("panes"));
    EXPECT_EQ(marks(), QList<bool>({false}));
    EXPECT_EQ(TerminalPaneContainer::owner(first->view()), content().paneViews().first()->container());

    terminals().setAskingForNewTerminal(true);
    settle();
    EXPECT_EQ(content().shownKind(), QStringLiteral("additional"));
    terminals().setAskingForNewTerminal(false);

    // A split: its chooser stands where the new pane goes; the pane being split is marked.
    ASSERT_TRUE(terminals().requestSplitTerminal());
    settle();
    EXPECT_EQ(content().drawnPanes().ids(), QList<QUuid>({first->id(), TerminalPanelContent::chooserID}));
    EXPECT_EQ(marks(), QList<bool>({true}));
    TerminalSession *second = terminals().splitTerminal(*a);
    settle();
    EXPECT_EQ(content().drawnPanes().ids(), QList<QUuid>({first->id(), second->id()}));
    EXPECT_EQ(marks(), QList<bool>({false, true}));
    terminals().focusPane(*first);
    settle();
    EXPECT_EQ(marks(), QList<bool>({true, false}));

    // No rebuild ever started a shell again.
    EXPECT_EQ(fake(first).launches.size(), 1);
    EXPECT_EQ(fake(second).launches.size(), 1);
}

// A chooser the user asked for takes the keyboard from wherever it was, the editor or the
// terminal being split, and Escape gives it back there.
TEST_F(TerminalPanelTest, AChooserAskedForTakesTheKeyboardAndEscapeGivesItBack)
{
    // One panel to the window, in a window with an editor of its own.
    panel.reset();
    QWidget window;
    auto *editor = new QLineEdit(&window);
    auto *shown = new TerminalPanelView(*workspace, [] { return 0.0; }, &window);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(editor);
    column->addWidget(shown, 1);
    window.resize(900, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto chooserHasKeyboard = [&] {
        return qobject_cast<TerminalBindingOptionButton *>(QApplication::focusWidget()) != nullptr;
    };
    const auto escape = [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
    };
    QDir().mkpath(pathFor(QStringLiteral("p")));
    workspace->folders().setWorkspaceFolders({{QUrl::fromLocalFile(pathFor(QStringLiteral("p"))), std::nullopt}});
    EditorDocument *a = opened(QStringLiteral("a.txt"), "a\n");

    editor->setFocus();
    workspace->newTerminal();
    settle();
    EXPECT_TRUE(chooserHasKeyboard()) << "the first terminal's chooser";
    escape();
    EXPECT_TRUE(editor->hasFocus());

    TerminalSession *session = terminals().startDocumentTerminal(*a, false, false);
    settle();
    editor->setFocus();
    workspace->newTerminal();
    settle();
    EXPECT_TRUE(chooserHasKeyboard()) << "another terminal's chooser";
    escape();
    EXPECT_FALSE(terminals().isAskingForNewTerminal());
    EXPECT_TRUE(editor->hasFocus());

    session->view()->setFocusPolicy(Qt::StrongFocus);
    session->view()->setFocus();
    ASSERT_TRUE(session->view()->hasFocus());
    ASSERT_TRUE(terminals().requestSplitTerminal());
    settle();
    EXPECT_TRUE(chooserHasKeyboard()) << "the split's chooser";
    escape();
    EXPECT_FALSE(terminals().isAskingForSplit());
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->view()->hasFocus(); }, EventWaits::deadlineMs));
}

// A pane whose terminal is gone keeps its place empty; its neighbours keep theirs.
TEST_F(TerminalPanelTest, APaneWithoutASessionStaysEmpty)
{
    EditorDocument *a = opened(QStringLiteral("a.txt"), "a\n");
    TerminalSession *left = terminals().startDocumentTerminal(*a, false, false);
    TerminalGroups groups = terminals().groups();
    groups.groups[0].split(QUuid::createUuid());
    groups.groups[0].focus(left->id());
    terminals().setGroups(groups);
    settle();
    ASSERT_EQ(content().drawnPanes().ids().size(), 2);
    ASSERT_EQ(content().paneViews().size(), 1);
    EXPECT_EQ(content().paneViews().first()->session(), left);
}

// Closing a terminal while its pane is rebuilt leaves the panel consistent.
TEST_F(TerminalPanelTest, ClosingDuringARebuildLeavesNoPaneBehind)
{
    EditorDocument *a = opened(QStringLiteral("a.txt"), "a\n");
    TerminalSession *first = terminals().startDocumentTerminal(*a, false, false);
    TerminalSession *second = terminals().splitTerminal(*a);
    terminals().close(*second, false);
    settle();
    ASSERT_EQ(content().paneViews().size(), 1);
    EXPECT_EQ(content().paneViews().first()->session(), first);
    workspace->closeTerminal(*first);
    settle();
    EXPECT_EQ(content().shownKind(), QStringLiteral("first"));
}

} // namespace
