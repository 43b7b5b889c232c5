/*
 * Covers the welcome page from its naming rules to its clicks. Two tables check plain functions
 * that need no window; the other tests use the editor area's fixture, where shared settings and
 * the bookmark library feed the page and the workspace shows what a click or key did. After a
 * setting or the workspace changes, settle() has to run before the page is read.
 */
#include "Views/EditorAreaFixture.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Plugins/RecommendedPlugin.h"
#include "Views/EditorArea/EditorPaneView.h"
#include "Views/Welcome/WelcomeButton.h"
#include "Views/Welcome/WelcomeRecentsView.h"
#include "Views/Welcome/WelcomeRecommendationsView.h"
#include "Views/Welcome/WelcomeView.h"

#include "Platform/CommandRegistry.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QTest>

namespace {

using WelcomeViewTest = EditorAreaFixture;

// Null when the area has no such page, so callers check the result where a page might be missing.
WelcomeView *welcomeIn(EditorAreaView &area)
{
    return area.findChild<WelcomeView *>(u"welcome"_qs);
}

QStringList labelsIn(QWidget *column)
{
    QStringList labels;
    // isHidden() is true only for a row hidden itself, so rows still count when it is a parent
    // that is not on show.
    for (const WelcomeButton *row : column->findChildren<WelcomeButton *>())
        if (!row->isHidden())
            labels << row->plainLabel();
    return labels;
}

TEST(WelcomeViewNames, ARecentProjectIsNamedByItsLastComponent)
{
    // Only the .code-workspace ending is cut, in any letter case, and other dots stay:
    // "notes.v2.code-workspace" gives "notes.v2", while "archive.tar.gz" is kept whole. A slash at
    // the end must not lead to an empty name.
    const struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/home/ann/src/tool", "tool"},
        {"/home/ann/src/tool/", "tool"},
        {"/home/ann/Both.code-workspace", "Both"},
        {"/home/ann/BOTH.CODE-WORKSPACE", "BOTH"},
        {"/home/ann/notes.v2.code-workspace", "notes.v2"},
        {"/home/ann/archive.tar.gz", "archive.tar.gz"},
    };
    for (const auto &each : cases)
        EXPECT_EQ(WelcomeView::projectName(QString::fromUtf8(each.path)), QString::fromUtf8(each.name)) << each.path;
}

TEST(WelcomeViewNames, OutstandingRecommendationsKeepTheListsOrder)
{
    const QList<RecommendedPlugin> &all = RecommendedPlugin::builtIn();
    // The rows below use indexes 0 to 2 into this list, so a different size has to stop the test
    // here.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.at(0).identifier, u"com.halvenor.example.buildandrun"_qs);
    EXPECT_EQ(all.at(2).name, u"Compare Files"_qs);
    // The left column holds indexes into the built-in list. With the launcher installed, entry 1
    // drops out and {0, 2} remain in order; an unknown identifier such as "org.other" removes
    // nothing.
    const struct {
        QSet<QString> installed;
        QList<int> left;
    } cases[] = {
        {{}, {0, 1, 2}},
        {{u"com.halvenor.example.launcher"_qs}, {0, 2}},
        {{u"com.halvenor.example.comparefiles"_qs, u"org.other"_qs}, {0, 1}},
        {{all.at(0).identifier, all.at(1).identifier, all.at(2).identifier}, {}},
    };
    for (const auto &each : cases) {
        QList<RecommendedPlugin> expected;
        for (const int index : each.left)
            expected << all.at(index);
        EXPECT_EQ(RecommendedPlugin::outstanding(each.installed, all), expected);
    }
}

// A fresh window: the page with its buttons and the three recommendations, no recent columns.
TEST_F(WelcomeViewTest, AFreshWindowOffersTheStartsAndTheRecommendations)
{
    settle();
    WelcomeView *welcome = welcomeIn(*area);
    ASSERT_TRUE(welcome && welcome->isVisible());
    EXPECT_FALSE(welcome->recents()->isVisible());
    QStringList starts;
    // The buttons carry their command's id as object name. A missing one is passed over here and
    // shows up as a shorter list in the comparison, not as a crash.
    for (const char *id : {"file.new", "file.open", "file.openFolder", "file.newWorkspace"})
        if (auto *button = welcome->findChild<WelcomeButton *>(QString::fromUtf8(id)))
            starts << button->text();
    EXPECT_EQ(starts, (QStringList{u"New F&ile"_qs, u"&Open File…"_qs, u"Open Fol&der…"_qs, u"New &Workspace…"_qs}));
    for (const RecommendedPlugin &recommended : RecommendedPlugin::builtIn())
        EXPECT_TRUE(welcome->recommendations()->findChild<WelcomeButton *>(recommended.identifier)) << recommended.name.toStdString();
}

// Only the first rows of each list show, names as plain text however long or odd, and a
// click opens the path; a path that has gone is left for the open to report.
TEST_F(WelcomeViewTest, RecentListsShowTheirFirstRowsAndOpenWhatIsClicked)
{
    QStringList files;
    // Ten thousand paths go into the setting and 15 rows must come out; no such files are written,
    // so the list cannot depend on them existing. The "&" in the names has to be shown, where Qt
    // would otherwise take it as the mark of a shortcut letter.
    for (int index = 0; index < 10000; ++index)
        files << pathFor(u"f%1 & co.txt"_qs.arg(index));
    AppSettings::shared().setRecentFiles(files);
    // The ending in capitals must still be cut to "Both", and "gone" must be listed though nothing
    // is there.
    AppSettings::shared().setRecentProjects({pathFor(u"Both.CODE-WORKSPACE"_qs), pathFor(u"gone"_qs)});
    QStringList marked;
    // Seven bookmarks, two more than the five rows expected below.
    for (int index = 0; index < 7; ++index)
        marked << writeTestFile(pathFor(u"b%1.txt"_qs.arg(index)), "b\n");
    for (const QString &path : marked)
        library.add(QUrl::fromLocalFile(path));
    settle();
    QApplication::processEvents();
    WelcomeRecentsView *recents = welcomeIn(*area)->recents();
    ASSERT_TRUE(recents->isVisible());
    const QStringList shownFiles = labelsIn(recents->findChild<QWidget *>(u"Recent Files"_qs));
    ASSERT_EQ(shownFiles.size(), 15);
    EXPECT_EQ(shownFiles.first(), u"f0 & co.txt"_qs);
    EXPECT_EQ(labelsIn(recents->findChild<QWidget *>(u"Recent Projects"_qs)), (QStringList{u"Both"_qs, u"gone"_qs}));
    EXPECT_EQ(labelsIn(recents->findChild<QWidget *>(u"Bookmarks"_qs)).size(), 5);

    // Three column widths and 72 more are enough to put the lists next to each other; at 400 they
    // have to stack.
    recents->arrangeFor(3 * WelcomeRecentsView::columnWidth + 2 * 36);
    EXPECT_TRUE(recents->isSideBySide());
    recents->arrangeFor(400);
    EXPECT_FALSE(recents->isSideBySide());

    // This file is really written, since the click has to open it, and it replaces the long list
    // as the only recent file.
    const QString target = writeTestFile(pathFor(u"opened.txt"_qs), "text\n");
    AppSettings::shared().setRecentFiles({target});
    settle();
    QApplication::processEvents();
    const QList<WelcomeButton *> rows = recents->findChild<QWidget *>(u"Recent Files"_qs)->findChildren<WelcomeButton *>();
    ASSERT_FALSE(rows.isEmpty());
    rows.last()->click();
    settle();
    ASSERT_EQ(workspace->documents().size(), 1);
    EXPECT_EQ(workspace->documents().first()->url(), QUrl::fromLocalFile(target));
    // With a document open, the welcome page has to give way to it.
    EXPECT_FALSE(area->showsWelcome());
}

// The foot's checkbox is the launch preference, both ways; New File by the keyboard gives a
// document to type into.
TEST_F(WelcomeViewTest, TheCheckboxIsTheLaunchPreferenceAndReturnStartsANewFile)
{
    settle();
    WelcomeView *welcome = welcomeIn(*area);
    auto *box = welcome->findChild<QCheckBox *>(u"showOnLaunch"_qs);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(AppSettings::shared().showWelcomeOnLaunch());
    // Now the other way round: the setting changes without the box being touched, and the box has
    // to follow once events have run.
    AppSettings::shared().setShowWelcomeOnLaunch(true);
    settle();
    EXPECT_TRUE(box->isChecked());

    // Gives the button's id a command to run, one that makes a document in the workspace, so the
    // Return key below has an effect that can be counted.
    CommandRegistry::shared().add(Command::on<Workspace>(u"file.new"_qs, u"New"_qs, {}, [](Workspace &w) { w.newDocument(); }));
    auto *newFile = welcome->findChild<WelcomeButton *>(u"file.new"_qs);
    QTest::keyClick(newFile, Qt::Key_Return);
    settle();
    EXPECT_EQ(workspace->documents().size(), 1);
}

// Asked for in a window of two panes, the page shows in the active pane alone.
TEST_F(WelcomeViewTest, AskedForItShowsInTheActivePane)
{
    workspace->setLayout(SplitLayout::twoColumns);
    workspace->setShowingWelcome(true);
    settle();
    ASSERT_EQ(area->panes().size(), 2);
    EXPECT_TRUE(area->panes().at(0)->welcome() && area->panes().at(0)->welcome()->isVisible());
    // The second pane must have no page at all, not merely a hidden one.
    EXPECT_FALSE(area->panes().at(1)->welcome());
}

} // namespace
