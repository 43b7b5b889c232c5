/*
 * Tests when the separate find dialog appears, comes forward and goes away. The fixture turns on
 * the dialog preference and gives a FindDialogPresenter a workspace and a host widget. Tests then
 * only show or hide the find, or switch the preference, and the presenter follows after settle().
 * They check both the dialog the presenter reports and the dialogs visible in the application, so
 * a second or leftover one would be noticed.
 */
#include "Views/Find/FindDialogPresenter.h"

#include "Editor/FindCommands.h"
#include "Views/Find/FindBarView.h"
#include "Views/Find/FindDialog.h"

#include "Views/FindViewsTestWindow.h"

#include <QLineEdit>
#include <QWindow>

namespace {

class FindDialogPresenterTest : public FindViewsTest {
protected:
    // The base fixture comes first, as it sets up the workspace and window used here. The
    // preference is on before the presenter exists, so each test starts with the dialog wanted but
    // the find not yet shown.
    void SetUp() override
    {
        FindViewsTest::SetUp();
        AppSettings::shared().setUseFindDialog(true);
        host = place(new QWidget);
        presenter = new FindDialogPresenter(*workspace, *host);
        settle();
    }

    // The find dialogs that exist, shown or not.
    static QList<FindDialog *> dialogs()
    {
        // Looks through the whole application and not just the presenter. A dialog that is hidden
        // at this moment is left out.
        QList<FindDialog *> found;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<FindDialog *>(widget); dialog && widget->isVisible())
                found << dialog;
        return found;
    }

    void showFind() { FindCommands(*workspace).showFind(false, SearchScope::currentFile); }

    QWidget *host = nullptr;
    FindDialogPresenter *presenter = nullptr;
};

TEST_F(FindDialogPresenterTest, TheDialogIsAToolWindowOverItsEditorWindow)
{
    showFind();
    settle();
    ASSERT_EQ(dialogs().size(), 1);
    FindDialog *dialog = presenter->dialog();
    EXPECT_EQ(dialog->windowTitle(), u"Find and Replace"_qs);
    EXPECT_EQ(dialog->windowType(), Qt::Tool);
    EXPECT_EQ(dialog->size(), QSize(720, 300));
    ASSERT_TRUE(dialog->windowHandle());
    // Being the transient child of the editor window is what keeps the dialog above it.
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_EQ(dialog->form().geometry().top(), FindDialog::padding);
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_TRUE(dialog->form().queryField()->hasFocus());
}

TEST_F(FindDialogPresenterTest, InvokingFindAgainKeepsOneDialogAndBringsItForward)
{
    showFind();
    settle();
    FindDialog *first = presenter->dialog();
    ASSERT_TRUE(first);
    // Moves the dialog out of the active place first; otherwise the last check would hold without
    // the second request doing anything.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    showFind();
    settle();
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_EQ(presenter->dialog(), first);
    EXPECT_TRUE(QTest::qWaitForWindowActive(first)) << "each request makes it the active window again";
}

TEST_F(FindDialogPresenterTest, HidingWithinTheSameTurnShowsNothing)
{
    showFind();
    // There is no settle() in between, so the presenter sees only the final, hidden state and
    // makes no dialog.
    FindCommands(*workspace).hideFind();
    settle();
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_EQ(presenter->dialog(), nullptr);
}

TEST_F(FindDialogPresenterTest, WithoutThePreferenceThereIsNoDialog)
{
    AppSettings::shared().setUseFindDialog(false);
    showFind();
    settle();
    EXPECT_TRUE(dialogs().isEmpty());
    // The find has been visible since showFind(), so the preference alone brings up the dialog,
    // and below it alone takes it away.
    AppSettings::shared().setUseFindDialog(true);
    settle();
    EXPECT_EQ(dialogs().size(), 1) << "the preference turned on while the find shows";
    AppSettings::shared().setUseFindDialog(false);
    settle();
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_TRUE(find().isVisible());
}

TEST_F(FindDialogPresenterTest, TheCloseButtonHidesTheFindAndTheNextFindOpensAnewDialog)
{
    showFind();
    settle();
    // A QPointer turns null when its object is deleted, which makes the deletion itself visible to
    // the test.
    QPointer<FindDialog> first = presenter->dialog();
    ASSERT_TRUE(first);
    first->close();
    EXPECT_FALSE(find().isVisible());
    // The presenter lets go of the dialog at once, but the object is checked as deleted only after
    // settle().
    EXPECT_EQ(presenter->dialog(), nullptr);
    settle();
    EXPECT_TRUE(first.isNull());

    showFind();
    settle();
    ASSERT_TRUE(presenter->dialog());
    EXPECT_TRUE(QTest::qWaitForWindowActive(presenter->dialog()));
}

TEST_F(FindDialogPresenterTest, TheDialogGoesWithItsHost)
{
    showFind();
    settle();
    QPointer<FindDialog> dialog = presenter->dialog();
    ASSERT_TRUE(dialog);
    // From here the test asks only the QPointer and the list of visible dialogs, not the
    // presenter.
    delete host;
    settle();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(dialogs().isEmpty());
}

TEST_F(FindDialogPresenterTest, FindKeysWorkInsideTheDialog)
{
    EditorSession &editor = open(u"x y x"_qs);
    // Selects the first "x", which showFind() takes as the query. Ctrl+G then goes to the other
    // match, at 4 in "x y x".
    editor.setSelectedRange({0, 1});
    showFind();
    settle();
    FindDialog *dialog = presenter->dialog();
    ASSERT_TRUE(dialog && QTest::qWaitForWindowActive(dialog));
    // The key goes to the dialog's field, so the shortcut has to work while the editor's window is
    // not the active one.
    QTest::keyClick(dialog->form().queryField(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(editor.selectedRange(), TextRange(4, 1));
    EXPECT_EQ(find().status(), u"2 matches"_qs);
}

} // namespace
