/*
 * Builds the editor toolbar over a test workspace and the shared settings, and checks which
 * controls it makes, when it rebuilds them and how it shortens help tags. A test changes a
 * setting, the chrome, the document or a command, lets the event loop run through settle(), then
 * looks controls up by name. Rebuilds wait for a later turn of the event loop, so an expectation
 * placed before settle() would see the old controls. Settings and the command registry are shared
 * by the whole process: the fixture resets the settings around each test, while added commands are
 * not removed here.
 */
#include "Views/Toolbar/EditorToolbar.h"

#include "../ActiveDocumentTest.h"
#include "../../Core/Updates/CachedReleaseUpdater.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreviewSource.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/UpdateAction.h"
#include "Platform/CommandRegistry.h"
#include "Views/Toolbar/ToolbarControls.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Offers a preview for md whose title is 5000 characters long. It renders nothing, because only
// the toolbar button made from the title is looked at.
class LongTitledPreview : public PluginPreviewSource {
public:
    QList<PluginPreviewProvider> previews() const override
    {
        return {PluginPreviewProvider{u"org.long"_qs, u"Long"_qs, u"render"_qs, QString(5000, u'x'), {u"md"_qs}, {}}};
    }
    QList<PreviewNode> renderPreview(const QString &, const QString &) override { return {}; }
};

class EditorToolbarTest : public ActiveDocumentTest {
protected:
    // The settings are reset here and again in TearDown, so a test neither inherits word wrap or
    // invisibles from an earlier one nor leaves its own behind.
    void SetUp() override
    {
        ActiveDocumentTest::SetUp();
        AppSettings::resetSharedForTesting();
    }
    void TearDown() override
    {
        ActiveDocumentTest::TearDown();
        AppSettings::resetSharedForTesting();
    }

    // An updater offering release 2.2 from its cache when `offering`, else idle.
    std::unique_ptr<AppUpdateChecker> updater(bool offering)
    {
        return cachedReleaseUpdater(pathFor(u"cache"_qs), offering);
    }

    // The second pass gives work queued during the first a turn of its own, so a change handled in
    // two steps is finished on return.
    static void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

    static QToolButton *button(const EditorToolbar &toolbar, const char *id)
    {
        // Null both when the toolbar has no control of that name and when the control is not a
        // tool button.
        return qobject_cast<QToolButton *>(toolbar.control(QString::fromLatin1(id)));
    }
};

} // namespace

// The update action moved here from the status bar: the same labelled button, the same command.
TEST_F(EditorToolbarTest, AnOfferedReleaseShowsItsLabelledButtonWhichRunsTheUpdateCommandOnTheWindow)
{
    // Static, so that the command's lambda can count without capturing a local; the registry may
    // keep that lambda after this test has returned.
    static int performed = 0;
    CommandRegistry::shared().add(Command::on<Workspace>(UpdateAction::commandId, u"&Update Halvenor"_qs, {},
                                                         [](Workspace &) { ++performed; }));
    // A static keeps its value when the test is repeated in one process, so the count starts again
    // here.
    performed = 0;
    showDocument(u"text"_qs);
    // Declared before the toolbar, so that it is destroyed after the toolbar that holds a pointer
    // to it.
    const std::unique_ptr<AppUpdateChecker> updates = updater(true);
    EditorToolbar toolbar(*workspace, AppSettings::shared(), updates.get());
    toolbar.resize(1200, 40);
    toolbar.show();
    settle();
    QToolButton *update = button(toolbar, "update");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->text(), u"Update"_qs);
    EXPECT_EQ(update->toolTip(), u"Update to Halvenor 2.2"_qs);
    EXPECT_EQ(update->accessibleName(), u"Update to Halvenor 2.2"_qs);
    EXPECT_TRUE(update->isEnabled());
    EXPECT_EQ(update->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // At the leading edge, in an item of its own after Back and Forward.
    EXPECT_EQ(update->parentWidget()->objectName(), u"updateGroup"_qs);
    // The buttons sit in different parents, so their own x() values can't be compared; mapping
    // both to the toolbar puts them in one coordinate system.
    EXPECT_GT(update->mapTo(&toolbar, QPoint()).x(), button(toolbar, "forward")->mapTo(&toolbar, QPoint()).x());
    EXPECT_LT(update->mapTo(&toolbar, QPoint()).x(), button(toolbar, "undo")->mapTo(&toolbar, QPoint()).x());
    update->click();
    EXPECT_EQ(performed, 1);
}

TEST_F(EditorToolbarTest, AnIdleUpdaterLeavesTheCentreGroupsWithFiveDividers)
{
    const std::unique_ptr<AppUpdateChecker> updates = updater(false);
    EditorToolbar toolbar(*workspace, AppSettings::shared(), updates.get());
    settle();
    // Without an offered release the control is absent altogether, not just hidden or disabled.
    EXPECT_EQ(toolbar.control(u"update"_qs), nullptr);
    EXPECT_EQ(toolbar.shownGroups().size(), 7);
    EXPECT_EQ(toolbar.findChildren<QWidget *>(u"divider"_qs).size(), 5);
    // Each group is one element named for accessibility.
    EXPECT_EQ(toolbar.control(u"searchGroup"_qs)->accessibleName(), u"Search"_qs);
    EXPECT_EQ(toolbar.control(u"leadingGroup"_qs)->accessibleName(), u"Navigation"_qs);
}

TEST_F(EditorToolbarTest, ASwitchThatIsOnIsCheckedAndAClickTurnsItOff)
{
    // Set before the toolbar is made, so the very first build has to read the setting.
    AppSettings::shared().setWordWrap(true);
    EditorToolbar toolbar(*workspace, AppSettings::shared(), nullptr);
    settle();
    QToolButton *wrap = button(toolbar, "wrap");
    ASSERT_TRUE(wrap);
    EXPECT_TRUE(wrap->isCheckable());
    EXPECT_TRUE(wrap->isChecked());
    EXPECT_EQ(wrap->toolTip(), u"Turn off word wrap"_qs);
    EXPECT_FALSE(button(toolbar, "invisibles")->isChecked());
    // The window's command is the application's; here the setting is flipped where it runs.
    CommandRegistry::shared().add(Command::on<Workspace>(u"view.toggleWordWrap"_qs, u"&Word Wrap"_qs, {}, [](Workspace &) {
        AppSettings::shared().setWordWrap(!AppSettings::shared().wordWrap());
    }));
    // The click runs the command added above, which flips the setting from true to false; the
    // toolbar then follows the setting, not the click itself.
    wrap->click();
    settle();
    EXPECT_FALSE(AppSettings::shared().wordWrap());
    // Looked up again, since the rebuild may have replaced the button that the earlier pointer
    // names.
    EXPECT_FALSE(button(toolbar, "wrap")->isChecked());
    EXPECT_EQ(button(toolbar, "wrap")->toolTip(), u"Word wrap"_qs);
}

TEST_F(EditorToolbarTest, ChangesWithinOneTurnRebuildOnceAndChangesItDoesNotShowNever)
{
    EditorDocument &document = showDocument(u"some text"_qs);
    EditorToolbar toolbar(*workspace, AppSettings::shared(), nullptr);
    settle();
    // Taken after settling, so that the first build is not counted among the rebuilds below.
    const int before = toolbar.rebuildCount();
    // No events run between these three changes, so they must end in one rebuild: before + 1, not
    // before + 3.
    AppSettings::shared().setWordWrap(true);
    AppSettings::shared().setShowInvisibles(true);
    workspace->chrome().setShowSidebar(true);
    settle();
    EXPECT_EQ(toolbar.rebuildCount(), before + 1);

    // The first edit gives Undo something to undo; the next ones change nothing shown.
    ASSERT_TRUE(document.textStorage().replaceCharacters(TextRange{0, 0}, u"a"_qs).has_value());
    // The undo step is empty because only its presence matters to the toolbar; nothing is undone
    // here.
    document.documentUndoManager().registerUndo([] {});
    settle();
    const int typed = toolbar.rebuildCount();
    for (int key = 0; key < 20; ++key) {
        // A zero-length range at 1 inserts without removing anything: "asome text" becomes "absome
        // text", then "abbsome text".
        ASSERT_TRUE(document.textStorage().replaceCharacters(TextRange{1, 0}, u"b"_qs).has_value());
        document.documentUndoManager().registerUndo([] {});
        // Settling inside the loop gives each edit its own turn; otherwise needless rebuilds could
        // merge into one and hide how often they happen.
        settle();
    }
    EXPECT_EQ(toolbar.rebuildCount(), typed);
    // A fresh look that finds the same does nothing either.
    toolbar.refreshNow();
    EXPECT_EQ(toolbar.rebuildCount(), typed);
}

TEST_F(EditorToolbarTest, AHiddenToolbarFollowsNothingAndCatchesUpWhenShown)
{
    // A window that starts without its toolbar makes none of its controls.
    workspace->chrome().setShowToolbar(false);
    QMainWindow window;
    EditorToolbar *toolbar = EditorToolbar::install(window, *workspace);
    window.show();
    settle();
    EXPECT_TRUE(toolbar->isHidden());
    EXPECT_EQ(toolbar->rebuildCount(), 0);
    workspace->chrome().setShowToolbar(true);
    // Once the window has painted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar->rebuildCount() == 1; }));
    // The wait ends as soon as the count reaches 1; these further turns show that no second
    // rebuild follows.
    settle();
    EXPECT_EQ(toolbar->rebuildCount(), 1);
    workspace->chrome().setShowToolbar(false);
    // Changed while the toolbar is hidden, so the count stays at 1. The checked button at the end
    // shows that the new value is picked up on showing.
    AppSettings::shared().setShowDocumentMap(true);
    settle();
    EXPECT_EQ(toolbar->rebuildCount(), 1);
    workspace->chrome().setShowToolbar(true);
    settle();
    EXPECT_FALSE(toolbar->isHidden());
    EXPECT_TRUE(button(*toolbar, "documentMap")->isChecked());
}

TEST_F(EditorToolbarTest, AVeryLongPreviewTitleIsCutShortInTheHelpTagAndTheButtonKeepsItsSize)
{
    LongTitledPreview previews;
    workspace->plugins().setPreviewSources({&previews});
    EditorDocument &document = showDocument(u"# notes"_qs);
    // The md ending is what matches the document to the preview source above.
    document.setCustomName(u"notes.md"_qs);
    EditorToolbar toolbar(*workspace, AppSettings::shared(), nullptr);
    settle();
    QToolButton *preview = button(toolbar, "preview");
    ASSERT_TRUE(preview);
    // "Preview as " takes 11 characters, so with a limit of 40 and one place for the ellipsis, 28
    // of the 5000 x's remain.
    EXPECT_EQ(preview->toolTip().size(), ToolbarControls::helpTextLimit);
    EXPECT_TRUE(preview->toolTip().startsWith(u"Preview as xxx"_qs));
    EXPECT_TRUE(preview->toolTip().endsWith(u'…'));
    EXPECT_EQ(preview->width(), ToolbarControls::buttonSize);
    EXPECT_LT(toolbar.sizeHint().width(), 1400);
    // The source lives on this test's stack while the workspace belongs to the fixture, so its
    // address is taken out before the test returns.
    workspace->plugins().setPreviewSources({});
}

TEST_F(EditorToolbarTest, HelpTagsAreCutAtFortyCharactersAndNeverInsideACharacter)
{
    // Lengths are in UTF-16 units. 40 fit as they are; 41 become 39 plus the ellipsis. Each emoji
    // takes two units, so the last text has 38 + 4 = 42, and a cut at 39 would split the first
    // emoji. The cut moves back to 38, giving 39 units with the ellipsis.
    const struct {
        QString text;
        QString shown;
    } rows[] = {
        {QString(40, u'a'), QString(40, u'a')},
        {QString(41, u'a'), QString(39, u'a') + u'…'},
        {QString(38, u'a') + u"😀😀"_qs, QString(38, u'a') + u'…'},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ToolbarControls::elided(row.text), row.shown) << row.text.toStdString();
}
