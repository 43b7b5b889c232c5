// Renders the find bar of a pane, the sidebar's search box and the find dialog in both scopes,
// checks that each fits the room it is given, and saves them as screenshots/find-*.png in the
// build folder for a person to look at.

#include "Core/Find/FindInFilesModel.h"
#include "Views/Find/CompactSearchView.h"
#include "Views/Find/FindBarView.h"
#include "Views/Find/FindDialog.h"

#include "Editor/FindCommands.h"

#include "Views/FindViewsTestWindow.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace {

// Shares the steps of each picture: fillIn() gives the find typical content,
// expectEverythingInside() checks the layout, and save() writes the image.
class FindViewsScreenshotTest : public FindViewsTest {
protected:
    static void save(QWidget &widget, const char *name)
    {
        // Pending changes are shown first, so the picture matches the model as last set.
        settle();
        const QString folder = QCoreApplication::applicationDirPath() + u"/../screenshots"_qs;
        // mkpath() also succeeds when the folder is already there. A failure ends only save(), not
        // the test that called it.
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(widget.grab().save(folder + u"/"_qs + QLatin1String(name) + u".png"_qs));
    }

    // Every control lies inside the view, so nothing is cut off at the edges.
    static void expectEverythingInside(const QWidget &view)
    {
        // The search goes through all levels of children, not just the direct ones.
        for (const QWidget *child : view.findChildren<QWidget *>()) {
            // Hidden widgets have no place in the current layout, so their geometry says nothing.
            if (!child->isVisible())
                continue;
            // A child's position is relative to its own parent, so it is mapped to the view before
            // comparing.
            const QRect inView(child->mapTo(&view, QPoint(0, 0)), child->size());
            EXPECT_TRUE(view.rect().contains(inView))
                << child->metaObject()->className() << " " << child->objectName().toStdString() << " at ("
                << inView.x() << ", " << inView.y() << ", " << inView.width() << " x " << inView.height() << ")";
        }
    }

    // Puts text in both fields, shows the replace row and turns on one switch, so the view is as
    // full as in use. Tests that need another scope or status set it after this call.
    void fillIn()
    {
        find().setQuery(u"cache"_qs);
        find().setReplacement(u"store"_qs);
        find().setShowsReplace(true);
        find().setStatus(u"12 matches"_qs);
        FindOptions options = find().options();
        options.matchCase = true;
        find().setOptions(options);
    }
};

TEST_F(FindViewsScreenshotTest, ThePaneBarFitsItsWidth)
{
    fillIn();
    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    auto *box = new CompactSearchView(*workspace, false, {}, frame);
    layout->addWidget(box);
    place(frame);
    // Checked before the width is fixed, because a fixed width would squeeze the box and hide that
    // it needs more room.
    EXPECT_LE(box->minimumSizeHint().width(), 420) << "the pane lays the bar out at most 420 wide";
    frame->setFixedWidth(420);
    // The window shrinks to its content, so spare room cannot hide a box that is too large.
    window->adjustSize();
    settle();
    expectEverythingInside(*box);
    save(*frame, "find-pane-bar");
}

TEST_F(FindViewsScreenshotTest, TheSidebarBoxFitsASidebar)
{
    fillIn();
    find().setScope(SearchScope::inFiles);
    find().setStatus(u"4 results in 2 files"_qs);
    workspace->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(u"/home/user/projects/halvenor"_qs), {}}});
    auto *box = place(new CompactSearchView(*workspace, true, {[] {}, [] {}}));
    // A narrow sidebar, where the controls are most likely to be cut off.
    box->setFixedWidth(260);
    window->adjustSize();
    settle();
    expectEverythingInside(*box);
    save(*box, "find-sidebar-box");
}

// A report longer than the box is wide wraps onto the status line's second line, and the box
// keeps its size.
TEST_F(FindViewsScreenshotTest, ALongReportWrapsWithinTheSidebarBox)
{
    fillIn();
    find().setScope(SearchScope::inFiles);
    find().setStatus(u"4 results in 2 files"_qs);
    auto *box = place(new CompactSearchView(*workspace, true, {[] {}, [] {}}));
    box->setFixedWidth(260);
    window->adjustSize();
    settle();
    // Taken with the short report showing, to compare with the size under the long one.
    const QSize size = box->size();
    find().setStatus(u"Stopped — 1,204 results in 318 files so far, of 4,100 searched"_qs);
    settle();
    EXPECT_EQ(box->size(), size);
    // The tooltip appears only for a report that is cut short, so an empty one shows that the
    // whole text fits.
    EXPECT_TRUE(box->statusLabel()->parentWidget()->toolTip().isEmpty()) << "two lines hold it";
    expectEverythingInside(*box);
    save(*box, "find-sidebar-box-long-report");
}

TEST_F(FindViewsScreenshotTest, TheDialogFitsItsFixedSizeInBothScopes)
{
    fillIn();
    showWindow();
    // A local object with a parent: it is destroyed at the end of the test, before the window, and
    // so leaves the window's children in time.
    FindDialog dialog(*workspace, {[] {}, [] {}}, window.get());
    dialog.show();
    settle();
    expectEverythingInside(dialog);
    // The dialog's height does not follow its content, so the form has to end above the bottom
    // padding.
    EXPECT_LE(dialog.form().geometry().bottom(), FindDialog::height - FindDialog::padding);
    save(dialog, "find-dialog-this-file");

    find().setScope(SearchScope::inFiles);
    workspace->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(u"/home/user/projects/halvenor"_qs), {}}});
    // A running search adds the spinner and a status to the folder row, which makes this the
    // fullest state of the form.
    workspace->findInFiles().setSearching(true);
    find().setStatus(u"Searching… 120"_qs);
    settle();
    expectEverythingInside(dialog);
    // Checked again, since the other scope shows different rows in the same fixed height.
    EXPECT_LE(dialog.form().geometry().bottom(), FindDialog::height - FindDialog::padding);
    save(dialog, "find-dialog-in-files");
}

} // namespace
