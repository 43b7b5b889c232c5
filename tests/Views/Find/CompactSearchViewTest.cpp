/*
 * Tests the compact find box in its two forms, the bar over a pane and the box in the sidebar,
 * inside a window with one workspace. Keys and clicks go into a box, change the find model that
 * the window's views share, and from there reach the editor or the other views. Model values can
 * be read at once, while a view's fields, rows and labels may catch up only after settle(), so the
 * place of each settle() is part of what is tested. The last tests cover which box takes the
 * keyboard and when the bar belongs over a pane.
 */
#include "Views/Find/CompactSearchView.h"

#include "Core/Window/FilePanelPresenter.h"
#include "Editor/CodeTextView.h"
#include "Editor/FindCommands.h"
#include "Views/Find/FindBarView.h"
#include "Views/Find/HeadElidedLabel.h"

#include "Views/FindViewsTestWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

QToolButton *toolButton(const QWidget &box, const QString &accessibleName)
{
    return childWithText<QToolButton>(box, accessibleName);
}

QPushButton *pushButton(const QWidget &box, const QString &title)
{
    return childWithText<QPushButton>(box, title);
}

// Finds an entry of the options menu by its exact text. A missing title is recorded as a failure
// of the running test and gives null.
QAction *menuItem(const CompactSearchView &box, const QString &title)
{
    for (QAction *action : box.optionsButton()->menu()->actions())
        if (action->text() == title)
            return action;
    ADD_FAILURE() << "no menu item " << title.toStdString();
    return nullptr;
}

// Stands in for the commands that search and replace in files, and counts how often a box asks for
// them. The closures hold `this`, so the object must stay in place while a box can still call
// them.
struct Counted {
    int findInFiles = 0;
    int replaceInFiles = 0;

    FindInFilesActions actions()
    {
        return {[this] { ++findInFiles; }, [this] { ++replaceInFiles; }};
    }
};

// Answers every folder question with one folder, as a person choosing it would.
class ChoosingPanels : public FilePanelPresenter {
public:
    explicit ChoosingPanels(QUrl folder) : m_folder(std::move(folder)) {}

    // Only the folder question gets an answer. The others come back empty, as from a cancelled
    // panel.
    QList<QUrl> chooseFilesToOpen(const OpenPanel &) override { return {}; }
    QList<QUrl> chooseFolders(const FolderPanel &) override { return {m_folder}; }
    std::optional<QUrl> chooseSaveLocation(const SavePanel &) override { return std::nullopt; }

private:
    QUrl m_folder;
};

using CompactSearchViewTest = FindViewsTest;

TEST_F(CompactSearchViewTest, TheToggleShowsAndHidesTheReplaceRow)
{
    auto *box = place(new CompactSearchView(*workspace, false));
    EXPECT_FALSE(box->replaceRow()->isVisible());
    EXPECT_EQ(box->replaceToggle()->toolTip(), u"Show Replace"_qs);
    box->replaceToggle()->click();
    // Lets the box lay itself out for the new model value before its row and tooltip are read.
    settle();
    EXPECT_TRUE(find().showsReplace());
    EXPECT_TRUE(box->replaceRow()->isVisible());
    EXPECT_EQ(box->replaceToggle()->toolTip(), u"Hide Replace"_qs);
}

TEST_F(CompactSearchViewTest, ThePaneBarFindsAndReplacesInTheActiveEditor)
{
    // The matches of "one" lie at 0 to 3 and at 8 to 11, with "two" between them.
    EditorSession &editor = open(u"one two one"_qs);
    // The second argument chooses the form: false for the bar over a pane, true for the sidebar's
    // box.
    auto *pane = place(new CompactSearchView(*workspace, false));
    auto *sidebar = place(new CompactSearchView(*workspace, true));
    find().setShowsReplace(true);
    settle();

    // Each typed character goes straight to the model, so the query is complete without a
    // settle().
    QTest::keyClicks(pane->queryField(), u"one"_qs);
    EXPECT_EQ(find().query(), u"one"_qs);
    QTest::keyClick(pane->queryField(), Qt::Key_Return);
    settle();
    // A range is a start and a length: the first "one" starts at 0 and is 3 long.
    EXPECT_EQ(editor.selectedRange(), TextRange(0, 3));
    EXPECT_EQ(pane->statusLabel()->text(), u"2 matches"_qs);
    EXPECT_TRUE(pane->statusLabel()->isVisible());
    EXPECT_FALSE(sidebar->statusLabel()->isVisible()) << "a status of this file is not the sidebar's";

    // The text goes into the shared model, although this box does not replace in the editor.
    QTest::keyClicks(sidebar->replacementField(), u"1"_qs);
    QTest::keyClick(sidebar->replacementField(), Qt::Key_Return);
    EXPECT_EQ(editor.storage().string(), u"one two one"_qs) << "Return in the sidebar's field replaces nothing";
    EXPECT_EQ(pane->replacementField()->text(), QString()) << "not yet shown: refreshed once per turn";
    settle();
    EXPECT_EQ(pane->replacementField()->text(), u"1"_qs);
    // The first "one" is still selected, so Return replaces it and moves on. "one two one" becomes
    // "1 two one", two characters shorter, which brings the second match from 8 to 6.
    QTest::keyClick(pane->replacementField(), Qt::Key_Return);
    EXPECT_EQ(editor.storage().string(), u"1 two one"_qs);
    EXPECT_EQ(editor.selectedRange(), TextRange(6, 3));

    // One match is left by now, hence "Replaced 1 occurrence" and not 2.
    pushButton(*pane, u"Replace All"_qs)->click();
    EXPECT_EQ(editor.storage().string(), u"1 two 1"_qs);
    EXPECT_EQ(find().status(), u"Replaced 1 occurrence"_qs);
}

TEST_F(CompactSearchViewTest, TheSidebarBoxSearchesFilesOnlyWithAQueryAndAFolder)
{
    Counted counted;
    auto *box = place(new CompactSearchView(*workspace, true, counted.actions()));
    find().setShowsReplace(true);
    settle();
    QPushButton *searchFiles = pushButton(*box, u"Search Files"_qs);
    QPushButton *replaceAll = pushButton(*box, u"Replace All…"_qs);
    // The pointer is kept because this same button changes its title to "Change…" once a folder is
    // open, and a search for the old title would then find nothing.
    QPushButton *folder = pushButton(*box, u"Open Folder…"_qs);
    EXPECT_FALSE(searchFiles->isEnabled());
    EXPECT_FALSE(replaceAll->isEnabled());
    EXPECT_EQ(box->findChild<HeadElidedLabel *>()->fullText(), u"No folder open"_qs);

    find().setQuery(u"needle"_qs);
    settle();
    // A query is enough to search, even with no folder open; replacing needs both.
    EXPECT_TRUE(searchFiles->isEnabled());
    EXPECT_FALSE(replaceAll->isEnabled()) << "nowhere to replace without a folder";

    const QString project = pathFor(u"project"_qs);
    ASSERT_TRUE(QDir().mkpath(project));
    ChoosingPanels panels(QUrl::fromLocalFile(project));
    // The workspace gets the address of a local object, so it is set back to null before `panels`
    // goes out of scope.
    workspace->setFilePanelPresenter(&panels);
    folder->click();
    // The click runs the whole choice, so the folder and the sidebar panel are already set. The
    // button and label are read only after settle().
    EXPECT_EQ(workspace->folders().folderRoot(), QUrl::fromLocalFile(project));
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::results()) << "the results show once the folder is chosen";
    settle();
    EXPECT_TRUE(replaceAll->isEnabled());
    EXPECT_EQ(folder->text(), u"Change…"_qs);
    EXPECT_EQ(box->findChild<HeadElidedLabel *>()->fullText(), project);
    workspace->setFilePanelPresenter(nullptr);

    // Return in the filter field also starts a search. With the click on the next line that makes
    // 2 searches, against 1 replace.
    QTest::keyClick(box->filterField(), Qt::Key_Return);
    searchFiles->click();
    replaceAll->click();
    EXPECT_EQ(counted.findInFiles, 2);
    EXPECT_EQ(counted.replaceInFiles, 1);
    EXPECT_EQ(find().scope(), SearchScope::inFiles);
}

// One model per window: a switch turned in one box shows in every find view of the window.
TEST_F(CompactSearchViewTest, SwitchesAreSharedByEveryFindViewOfTheWindow)
{
    auto *pane = place(new CompactSearchView(*workspace, false));
    auto *sidebar = place(new CompactSearchView(*workspace, true));
    auto *form = place(new FindBarView(*workspace));
    // One switch is turned in each box and then read in the other, so both directions are covered.
    // No settle() stands between the clicks and the checks.
    toolButton(*pane, u"Match case"_qs)->click();
    toolButton(*sidebar, u"Regular expression"_qs)->click();
    EXPECT_TRUE(find().options().matchCase);
    EXPECT_TRUE(find().options().useRegex);
    EXPECT_TRUE(toolButton(*sidebar, u"Match case"_qs)->isChecked());
    EXPECT_TRUE(toolButton(*pane, u"Regular expression"_qs)->isChecked());
    // The form uses check boxes with titles of its own: "Regex" here is the "Regular expression"
    // button of the boxes.
    for (QCheckBox *check : form->findChildren<QCheckBox *>()) {
        if (check->text() == u"Match case"_qs || check->text() == u"Regex"_qs) {
            EXPECT_TRUE(check->isChecked()) << check->text().toStdString();
        }
    }

    QAction *wrap = menuItem(*pane, u"Wrap around"_qs);
    // Wrapping has to be on at first, as trigger() flips it and the next check expects it off.
    ASSERT_TRUE(wrap->isChecked());
    wrap->trigger();
    EXPECT_FALSE(find().options().wrapAround);
    EXPECT_EQ(toolButton(*pane, u"Previous match"_qs)->toolTip(), u"Previous match (Ctrl+Shift+G)"_qs);
    EXPECT_EQ(toolButton(*pane, u"Next match"_qs)->toolTip(), u"Next match (Ctrl+G)"_qs);
}

TEST_F(CompactSearchViewTest, AFocusRequestReachesOnlyTheBoxOfTheCurrentScope)
{
    EditorSession &editor = open(u"alpha beta"_qs);
    auto *pane = place(new CompactSearchView(*workspace, false));
    auto *sidebar = place(new CompactSearchView(*workspace, true));
    // Gives the keyboard to the editor first, so that a box which takes it can be told from one
    // that had it all along.
    editor.focusTextView();
    find().setQuery(u"beta"_qs);
    // Raises the request counter by hand, without showing the find, to show that a request alone
    // moves nothing.
    find().setFocusRequests(find().focusRequests() + 1);
    settle();
    EXPECT_TRUE(editor.textView()->hasFocus()) << "the find is hidden: nobody asked for the keyboard";

    // Selects "alpha". showFind() takes the selection as the query, so "alpha" replaces "beta",
    // and the field shows it selected, ready to be typed over.
    editor.setSelectedRange({0, 5});
    FindCommands(*workspace).showFind(false, SearchScope::currentFile);
    settle();
    EXPECT_TRUE(pane->queryField()->hasFocus());
    EXPECT_EQ(pane->queryField()->selectedText(), u"alpha"_qs);

    // Only the scope differs from the call above, and it sends the keyboard to the sidebar's box
    // instead of the pane's.
    FindCommands(*workspace).showFind(false, SearchScope::inFiles);
    settle();
    EXPECT_TRUE(sidebar->queryField()->hasFocus());
    EXPECT_EQ(sidebar->queryField()->selectedText(), u"alpha"_qs);

    menuItem(*sidebar, u"Clear Search"_qs)->trigger();
    EXPECT_TRUE(sidebar->queryField()->hasFocus());
    EXPECT_TRUE(find().query().isEmpty());

    // Hiding the find also gives the keyboard back to the text view.
    QTest::keyClick(sidebar->queryField(), Qt::Key_Escape);
    EXPECT_FALSE(find().isVisible()) << "Esc hides the find from the sidebar box too";
    EXPECT_TRUE(editor.textView()->hasFocus());
}

TEST_F(CompactSearchViewTest, TheBarBelongsOverTheActivePaneOnlyWithoutTheDialog)
{
    const QUuid pane = workspace->activeGroupID();
    // The find is still hidden, so even the active pane gets no bar.
    EXPECT_FALSE(CompactSearchView::belongsOverPane(*workspace, pane));
    FindCommands(*workspace).showFind(false, SearchScope::currentFile);
    EXPECT_TRUE(CompactSearchView::belongsOverPane(*workspace, pane));
    // A fresh id belongs to no pane, so it cannot be the active one.
    EXPECT_FALSE(CompactSearchView::belongsOverPane(*workspace, QUuid::createUuid()));
    AppSettings::shared().setUseFindDialog(true);
    EXPECT_FALSE(CompactSearchView::belongsOverPane(*workspace, pane));
    // Turned off again so that only the scope can make the last check false.
    AppSettings::shared().setUseFindDialog(false);
    find().setScope(SearchScope::inFiles);
    EXPECT_FALSE(CompactSearchView::belongsOverPane(*workspace, pane));
}

} // namespace
