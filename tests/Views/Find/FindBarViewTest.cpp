/*
 * Tests the full find form: which rows, buttons and switches each scope shows, what Return does in
 * its fields, and where the keyboard goes. The form is placed in a window with a workspace, and a
 * test acts either on the form or on the shared find and find in files models. settle() then lets
 * the form catch up with the models before its widgets are read. One test also runs the compact
 * pane box, since its status line must keep the same rule against laying out the window.
 */
#include "Views/Find/FindBarView.h"

#include "Views/Find/CompactSearchView.h"

#include "Core/Find/FindInFilesModel.h"
#include "Editor/CodeTextView.h"
#include "Editor/FindCommands.h"
#include "Views/Find/HeadElidedLabel.h"

#include "Views/FindViewsTestWindow.h"

#include <QAbstractButton>
#include <QEvent>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

QCheckBox *check(const FindBarView &form, const QString &title)
{
    return childWithText<QCheckBox>(form, title);
}

using FindBarViewTest = FindViewsTest;

TEST_F(FindBarViewTest, TheScopeDecidesTheButtonsRowsAndSwitches)
{
    int findInFiles = 0;
    // The first action counts the searches in files. The second, for replacing in files, does
    // nothing because this test does not use it.
    auto *form = place(new FindBarView(*workspace, {[&] { ++findInFiles; }, [] {}}));
    const QStringList fileButtons{u"Find Previous"_qs, u"Find Next"_qs, u"Count"_qs, u"Mark All"_qs, u"Clear Marks"_qs};
    FindOptions options = find().options();
    // Turned on before the scope changes, so that the end of the test can tell a kept value from a
    // default one.
    options.inSelection = true;
    find().setOptions(options);
    settle();
    for (const QString &title : fileButtons)
        EXPECT_TRUE(form->button(title)->isVisible()) << title.toStdString();
    EXPECT_FALSE(form->button(u"Find All"_qs)->isVisible());
    EXPECT_FALSE(form->folderRow()->isVisible());
    EXPECT_TRUE(check(*form, u"In selection"_qs)->isVisible());

    // Clicking the scope button changes the model, and the form rearranges itself from that.
    form->scopeButton(SearchScope::inFiles)->click();
    settle();
    EXPECT_EQ(find().scope(), SearchScope::inFiles);
    for (const QString &title : fileButtons)
        EXPECT_FALSE(form->button(title)->isVisible()) << title.toStdString();
    EXPECT_TRUE(form->button(u"Find All"_qs)->isVisible());
    EXPECT_FALSE(form->button(u"Find All"_qs)->isEnabled()) << "nothing to find";
    EXPECT_TRUE(form->folderRow()->isVisible());
    EXPECT_FALSE(check(*form, u"Wrap around"_qs)->isVisible());
    EXPECT_EQ(form->scopeLabel()->fullText(), u"No folder open"_qs);
    EXPECT_TRUE(form->button(u"Open Folder…"_qs)->isVisible());

    // The disabled "Find All" button does not stop Return in the field, which calls the action
    // even with an empty query.
    QTest::keyClick(form->queryField(), Qt::Key_Return);
    EXPECT_EQ(findInFiles, 1) << "Return still runs find in files, which decides about the empty query";

    form->scopeButton(SearchScope::currentFile)->click();
    settle();
    EXPECT_TRUE(check(*form, u"In selection"_qs)->isChecked()) << "hidden switches keep their values";
}

TEST_F(FindBarViewTest, ReplaceInFilesNeedsAQueryAndAFolder)
{
    auto *form = place(new FindBarView(*workspace, {[] {}, [] {}}));
    find().setScope(SearchScope::inFiles);
    find().setShowsReplace(true);
    find().setQuery(u"needle"_qs);
    settle();
    QPushButton *replaceInFiles = form->button(u"Replace in Files…"_qs);
    EXPECT_TRUE(form->button(u"Find All"_qs)->isEnabled());
    // The query is there but no folder is, and that alone keeps the button off.
    EXPECT_FALSE(replaceInFiles->isEnabled());
    EXPECT_EQ(replaceInFiles->toolTip(), u"Rewrites files on disk — asks for confirmation first"_qs);

    // Long enough not to fit the 120 pixels the label gets below.
    const QString deep = u"/home/someone/projects/a/very/long/path/that/will/not/fit/src/views"_qs;
    workspace->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(deep), {}},
                                    WorkspaceFolder{QUrl::fromLocalFile(u"/srv/other"_qs), {}}});
    // With two folders open, the override limits the search to one of them, so the label shows a
    // path and not a number of folders.
    workspace->findInFiles().setRootOverride(QUrl::fromLocalFile(deep));
    settle();
    EXPECT_TRUE(replaceInFiles->isEnabled());
    EXPECT_NE(form->button(u"Change…"_qs), nullptr);
    // The narrow label drops the start of the path and keeps its end, "views", which tells folders
    // apart best. The tooltip has the path in full.
    form->scopeLabel()->resize(120, form->scopeLabel()->height());
    EXPECT_TRUE(form->scopeLabel()->text().startsWith(u'…')) << form->scopeLabel()->text().toStdString();
    EXPECT_TRUE(form->scopeLabel()->text().endsWith(u"views"_qs));
    EXPECT_EQ(form->scopeLabel()->toolTip(), deep);
    // Without the override the search covers both folders: the label counts them and the tooltip
    // lists one on each line.
    workspace->findInFiles().setRootOverride(std::nullopt);
    settle();
    EXPECT_EQ(form->scopeLabel()->fullText(), u"2 folders"_qs);
    EXPECT_EQ(form->scopeLabel()->toolTip(), deep + u"\n/srv/other"_qs);

    workspace->findInFiles().setSearching(true);
    settle();
    EXPECT_TRUE(form->spinner()->isVisible());
    workspace->findInFiles().setSearching(false);
    settle();
    EXPECT_FALSE(form->spinner()->isVisible());
}

TEST_F(FindBarViewTest, TheReplaceFieldReplacesOnlyInThisFile)
{
    EditorSession &editor = open(u"a b a"_qs);
    auto *form = place(new FindBarView(*workspace));
    find().setQuery(u"a"_qs);
    find().setShowsReplace(true);
    settle();
    // Selects the first "a". Return replaces a match that is already selected, so one press is
    // enough later on.
    editor.setSelectedRange({0, 1});
    QTest::keyClicks(form->replacementField(), u"c"_qs);
    // No settle() follows, so Return has to obey the scope in the model at that moment, even if
    // the form has not been refreshed yet.
    find().setScope(SearchScope::inFiles);
    QTest::keyClick(form->replacementField(), Qt::Key_Return);
    EXPECT_EQ(editor.storage().string(), u"a b a"_qs);
    find().setScope(SearchScope::currentFile);
    QTest::keyClick(form->replacementField(), Qt::Key_Return);
    EXPECT_EQ(editor.storage().string(), u"c b a"_qs);

    // Unticking hides the row but leaves the replacement text in the model.
    form->replaceCheck()->click();
    settle();
    EXPECT_FALSE(find().showsReplace());
    EXPECT_FALSE(form->replaceRow()->isVisible());
    EXPECT_EQ(find().replacement(), u"c"_qs) << "kept for the next time the row shows";

    // The text is now "c b a", so a single "a" is left to mark.
    form->button(u"Mark All"_qs)->click();
    settle();
    EXPECT_EQ(form->statusLabel()->text(), u"Marked 1"_qs);
}

// Counts the requests to lay out the widget it watches.
class LayoutRequestCounter : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so a counter in a loop ends
    // with its pass.
    explicit LayoutRequestCounter(QWidget &watched) { watched.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        // False lets the event go on to the widget, so counting does not change the layout.
        return false;
    }
};

// A search in files reports its progress many times a second: a new report repaints the status
// line without laying out the window, however long it is, and one cut short shows whole in the
// tooltip.
TEST_F(FindBarViewTest, ANewStatusDoesNotLayOutTheWindow)
{
    // 37 characters and 12 times 22 more make 301, too many for the two lines of the status.
    const QString longReport = u"The regular expression is not valid: "_qs + QString(u"unmatched parenthesis "_qs).repeated(12);
    using Made = std::pair<QWidget *, QLabel *>;
    // Holds functions that make the views, not the views, so each is created in its own pass and
    // is alone in the window.
    const QList<std::pair<const char *, std::function<Made()>>> views{
        {"find bar", [&] {
             auto *bar = place(new FindBarView(*workspace));
             return Made(bar, bar->statusLabel());
         }},
        {"pane box", [&] {
             auto *box = place(new CompactSearchView(*workspace, false, {}));
             return Made(box, box->statusLabel());
         }},
    };
    for (const auto &[name, make] : views) {
        SCOPED_TRACE(name);
        // Set before the view is made, so that the status line is already visible when measuring
        // starts.
        find().setStatus(u"1 match"_qs);
        const auto [view, status] = make();
        settle();
        ASSERT_TRUE(status->isVisible());
        const QSize size = view->size();
        const int lineHeight = status->fontMetrics().lineSpacing();

        // Installed after the first settle(), so the layout work of placing the view is not
        // counted.
        LayoutRequestCounter requests(*window);
        // The reports grow, overflow and shrink again, since a shorter text could ask for a new
        // layout just as a longer one could.
        for (const QString &report : {u"Searching… 120 files"_qs, u"Searching… 4,100 files"_qs, longReport, u"12 matches"_qs}) {
            find().setStatus(report);
            settle();
            EXPECT_EQ(status->text(), report);
        }
        EXPECT_EQ(requests.count, 0);
        EXPECT_EQ(view->size(), size);
        // The report showing now is the short "12 matches", so the second line is kept free even
        // when it is not needed.
        EXPECT_GE(status->height(), 2 * lineHeight) << "two lines, for a report that needs them";

        find().setStatus(longReport);
        settle();
        // The tooltip sits on the label's parent, and only while the report is cut short.
        EXPECT_EQ(status->parentWidget()->toolTip(), longReport);
        find().setStatus(u"12 matches"_qs);
        settle();
        EXPECT_TRUE(status->parentWidget()->toolTip().isEmpty());
        // Removes the view before the next one is placed; `status` goes with it.
        delete view;
    }
}

// Return in the bar's own fields runs the command and leaves the keyboard there, so a second
// Return replaces the match the first one found instead of typing a line break over it.
TEST_F(FindBarViewTest, ReturnInTheFieldsKeepsTheKeyboardInTheBar)
{
    EditorSession &editor = open(u"a b a"_qs);
    auto *form = place(new FindBarView(*workspace));
    find().setQuery(u"a"_qs);
    find().setReplacement(u"c"_qs);
    find().setShowsReplace(true);
    settle();
    // An empty selection matches nothing, so the first Return can only find.
    editor.setSelectedRange({0, 0});
    form->replacementField()->setFocus();
    // The keyboard focus may arrive late, when the window becomes active, so the test waits for
    // it.
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->replacementField()->hasFocus(); }, EventWaits::deadlineMs));

    // The key goes to whatever has the focus, not to the field by name. If the find had moved the
    // keyboard to the editor, the second Return would land there and break the line.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(editor.selectedRange(), (TextRange{0, 1})) << "the first Return finds the match";
    EXPECT_TRUE(form->replacementField()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(editor.storage().string(), u"c b a"_qs) << "the second replaces it, once";
    EXPECT_TRUE(form->replacementField()->hasFocus());

    form->queryField()->setFocus();
    // Return in the query field only finds; the text must stay as the replace left it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(form->queryField()->hasFocus());
    EXPECT_EQ(editor.storage().string(), u"c b a"_qs);
}

TEST_F(FindBarViewTest, FocusRequestsAndClearPutTheKeyboardInTheQueryField)
{
    EditorSession &editor = open(u"some text"_qs);
    auto *form = place(new FindBarView(*workspace));
    // The editor starts with the keyboard, so the request has something to take it from.
    editor.focusTextView();
    find().setQuery(u"text"_qs);
    FindCommands(*workspace).showFind(false, SearchScope::currentFile);
    settle();
    EXPECT_TRUE(form->queryField()->hasFocus());
    // Nothing is selected in the editor, so the query stays "text", and the field selects all of
    // it.
    EXPECT_EQ(form->queryField()->selectedText(), u"text"_qs);

    form->button(u"Clear"_qs)->click();
    EXPECT_TRUE(find().query().isEmpty());
    EXPECT_TRUE(form->queryField()->hasFocus());

    // Asks again with the query empty and nothing selected in the editor.
    editor.focusTextView();
    FindCommands(*workspace).showFind(false, SearchScope::currentFile);
    settle();
    EXPECT_TRUE(form->queryField()->hasFocus()) << "an empty query takes the keyboard too";
    EXPECT_FALSE(form->queryField()->hasSelectedText());

    QTest::keyClick(form->queryField(), Qt::Key_Escape);
    EXPECT_FALSE(find().isVisible());
    EXPECT_TRUE(editor.textView()->hasFocus());
}

} // namespace
