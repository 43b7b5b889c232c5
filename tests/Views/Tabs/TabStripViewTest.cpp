/*
 * Drives the tab strip of a pane through a real workspace: documents are opened, selected,
 * reordered and closed there, and the tests then read the tabs, their buttons and their context
 * menus to see that they followed. Clicks and menu actions go the other way, from the widgets back
 * to the workspace. Where the strip catches up through the event loop, settle() has to run between
 * the change and the check. One test covers a strip of 300 tabs, where widgets are made only as
 * they are needed.
 */
#include "Views/EditorAreaFixture.h"

#include "Core/Workspace/ScriptedPrompts.h"

#include "Core/Appearance/AppearanceMode.h"
#include "Views/PlainText.h"
#include "Views/Tabs/TabContextMenu.h"
#include "Views/Tabs/TabGlyphButton.h"
#include "Views/Tabs/TabItemView.h"
#include "Views/Tabs/TabStripView.h"

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>

namespace {

using TabStripViewTest = EditorAreaFixture;

// Finds an action by its exact text, so "Rename…" must be written with the single ellipsis
// character. The result is null when no action matches; a caller that uses it unchecked relies on
// the item being there.
QAction *menuItem(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Puts order and selection into one comparable list: with three tabs and the last one selected it
// gives "a.txt", "b.txt", "c.txt*".
QStringList titles(TabStripView *strip)
{
    QStringList found;
    for (TabItemView *tab : strip->tabs())
        found << tab->titleText() + (tab->isSelected() ? QStringLiteral("*") : QString());
    return found;
}

TEST_F(TabStripViewTest, TheStripShowsThePanesTabsInOrder)
{
    EditorDocument &a = file(QStringLiteral("a.txt"));
    EditorDocument &b = file(QStringLiteral("b.txt"));
    EditorDocument &c = file(QStringLiteral("c.txt"));
    for (EditorDocument *document : {&a, &b, &c})
        workspace->select(*document);
    TabStripView *strip = pane(0)->tabStrip();
    EXPECT_EQ(strip->height(), TabStripView::stripHeight);
    EXPECT_EQ(titles(strip), (QStringList{"a.txt", "b.txt", "c.txt*"}));

    // Kept in the old order a, b, c, so that index 2 is the widget of c, which must turn up at
    // index 0 after the move.
    QList<TabItemView *> before = strip->tabs();
    workspace->reorder(c.id(), 0, 0);
    workspace->select(a);
    EXPECT_EQ(titles(pane(0)->tabStrip()), (QStringList{"c.txt", "a.txt*", "b.txt"}));
    // The tabs are the same widgets in new places, not new ones.
    EXPECT_EQ(strip->tabs().at(0), before.at(2));

    // A click on a tab shows its document.
    QTest::mouseClick(strip->tabs().at(2), Qt::LeftButton, {}, QPoint(30, 10));
    // The order is now c, a, b, so the tab clicked at index 2 belongs to b.
    EXPECT_EQ(workspace->activeDocument(), &b);
}

TEST_F(TabStripViewTest, TheSelectedTabIsScrolledIntoView)
{
    // Narrow enough that twelve tabs with long names can't all fit, so the first and the last are
    // never in view together.
    area->resize(400, 300);
    QList<EditorDocument *> opened;
    for (int index = 0; index < 12; ++index) {
        opened << &file(QStringLiteral("a-rather-long-file-name-%1.txt").arg(index));
        workspace->select(*opened.last());
    }
    settle();
    TabStripView *strip = pane(0)->tabStrip();
    // The tab's rectangle is mapped into the viewport's coordinates and must lie wholly inside it;
    // a tab cut off at the edge counts as not visible.
    const auto visible = [&](int index) {
        TabItemView *tab = strip->tabs().at(index);
        const QRect place(tab->mapTo(strip->scrollArea()->viewport(), QPoint(0, 0)), tab->size());
        return strip->scrollArea()->viewport()->rect().contains(place);
    };
    workspace->select(*opened.first());
    settle();
    EXPECT_TRUE(visible(0));
    workspace->select(*opened.last());
    settle();
    EXPECT_TRUE(visible(11));
    EXPECT_FALSE(visible(0));
}

// Hundreds of tabs: only those in the view are made and shown, side by side in tab order; the
// others are made or placed, and brought up to date, as the selection scrolls them into view.
TEST_F(TabStripViewTest, AStripOfManyTabsShowsOnlyThoseInTheView)
{
    area->resize(600, 300);
    constexpr int tabCount = 300;
    QList<EditorDocument *> opened;
    for (int index = 0; index < tabCount; ++index) {
        opened << &file(QStringLiteral("file-%1.txt").arg(index));
        // 300 files make nine batches of 32, settled at index 31, 63 and so on up to 287; the last
        // twelve are left to the settle() after the loop.
        workspace->select(*opened.last());
        // In batches, as files handed over from outside arrive.
        if (index % 32 == 31)
            settle();
    }
    settle();
    TabStripView *strip = pane(0)->tabStrip();
    const QWidget *view = strip->scrollArea()->viewport();
    // The position alone is not enough, as a hidden widget keeps a geometry too, so the tab must
    // also be visible.
    const auto inView = [&](TabItemView *tab) {
        const QRect place(tab->mapTo(view, QPoint(0, 0)), tab->size());
        return tab->isVisible() && view->rect().contains(place);
    };
    // Walks the tabs in order and checks that each shown one has its full width and follows its
    // shown neighbour without a hole or an overlap. It reads the strip anew on each call, so it
    // can be used again after scrolling and closing.
    const auto expectShownSideBySide = [&] {
        const QList<TabItemView *> tabs = strip->tabs();
        qsizetype shown = 0;
        TabItemView *previous = nullptr;
        for (TabItemView *tab : tabs) {
            if (tab->isHidden()) {
                // A hidden tab breaks the run: the next shown tab has no neighbour to be measured
                // against.
                previous = nullptr;
                continue;
            }
            ++shown;
            EXPECT_EQ(tab->width(), tab->sizeHint().width()) << tab->titleText().toStdString();
            if (previous) {
                // QRect::right() is x + width - 1, so adding 2 asks for a gap of one pixel. A tab
                // at 0 that is 100 wide has right() 99, and the next one starts at 101.
                EXPECT_EQ(previous->geometry().right() + 2, tab->x()) << tab->titleText().toStdString();
            }
            previous = tab;
        }
        EXPECT_GT(shown, 3);
        EXPECT_LT(shown, 60) << "a strip 600 wide shows a few tabs, not all of them";
    };

    // This count has to come before strip->tabs() is called here, because that list holds a widget
    // for each of the 300 documents, and those out of sight would then have been made.
    EXPECT_LT(strip->findChildren<TabItemView *>().size(), 60) << "a tab out of sight has no widget yet";
    QList<TabItemView *> tabs = strip->tabs();
    ASSERT_EQ(tabs.size(), tabCount);
    for (int index = 0; index < tabCount; ++index) {
        // ASSERT rather than EXPECT: the first mismatch ends the test instead of being reported
        // for up to 300 tabs.
        ASSERT_EQ(tabs.at(index)->document(), opened.at(index)) << index;
        // Worked out right before it was made, so making it moves no other tab.
        ASSERT_EQ(tabs.at(index)->sizeHint().width(), TabItemView::expectedWidth(*opened.at(index), strip->font())) << index;
    }
    EXPECT_TRUE(inView(tabs.last()));
    EXPECT_TRUE(tabs.last()->isSelected());
    // The tab selected just before the last one must have lost its mark, although the selection
    // moved on within one batch.
    EXPECT_FALSE(tabs.at(tabCount - 2)->isSelected());
    EXPECT_TRUE(tabs.first()->isHidden());
    expectShownSideBySide();

    // A change to a tab out of sight shows once the tab comes into view.
    opened.first()->textStorage().setString(QStringLiteral("x"));
    // Setting the text does not by itself bring the dirty state up to date for the check below.
    // The tab is still hidden here, so its dot is looked at only after the selection has scrolled
    // it into view.
    opened.first()->refreshDirtyState();
    settle();
    workspace->select(*opened.first());
    settle();
    EXPECT_TRUE(inView(tabs.first()));
    EXPECT_TRUE(tabs.first()->isSelected());
    EXPECT_FALSE(tabs.last()->isSelected());
    EXPECT_EQ(tabs.first()->closeButton()->glyph(), TabGlyph::Kind::dirtyDot);
    EXPECT_TRUE(tabs.last()->isHidden());
    expectShownSideBySide();

    // A tab closed before others moves them up, in order.
    workspace->closeTab(*opened.at(1), 0);
    settle();
    // The old list still holds the pointer of the closed tab, so it is replaced before any tab is
    // used again.
    tabs = strip->tabs();
    ASSERT_EQ(tabs.size(), tabCount - 1);
    EXPECT_EQ(tabs.at(1)->document(), opened.at(2));
    EXPECT_EQ(tabs.last()->document(), opened.last());
    expectShownSideBySide();
    // With document 1 gone, the documents run 0, 2, 3 and on, so the tab at index 2 shows document
    // 3.
    QTest::mouseClick(tabs.at(2), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(workspace->activeDocument(), opened.at(3));
}

TEST_F(TabStripViewTest, TheTintFollowsTheTheme)
{
    file(QStringLiteral("a.txt"));
    workspace->select(*workspace->documents().first());
    settle();
    // The empty end of the strip, right of the new-file button.
    const auto tint = [&] {
        // One pixel, four from the right edge at half height. The strip is grabbed on each call,
        // so the colour is the one of the theme now in force.
        TabStripView *strip = pane(0)->tabStrip();
        return strip->grab().toImage().pixelColor(strip->width() - 4, strip->height() / 2);
    };
    // The colour of the theme's background under a black layer of opacity `alpha`: each channel is
    // scaled by 1 - alpha. At 0.25 a channel of 40 becomes 30; at 0.06 one of 255 becomes about
    // 240.
    const auto expected = [](const Theme &theme, qreal alpha) {
        const QColor base = theme.background;
        return QColor::fromRgbF(base.redF() * (1 - alpha), base.greenF() * (1 - alpha), base.blueF() * (1 - alpha));
    };
    // Blending and 8-bit channels round differently, so each channel may be off by up to 2.
    const auto near = [](const QColor &left, const QColor &right) {
        return std::abs(left.red() - right.red()) <= 2 && std::abs(left.green() - right.green()) <= 2
            && std::abs(left.blue() - right.blue()) <= 2;
    };
    AppSettings::shared().setAppearance(AppearanceMode::light);
    settle();
    EXPECT_TRUE(near(tint(), expected(AppSettings::shared().currentTheme(), 0.06))) << tint().name().toStdString();
    AppSettings::shared().setAppearance(AppearanceMode::dark);
    settle();
    // Makes sure the dark theme is really in force, or the tint below would be compared with the
    // wrong background.
    EXPECT_TRUE(AppSettings::shared().currentTheme().isDark);
    EXPECT_TRUE(near(tint(), expected(AppSettings::shared().currentTheme(), 0.25))) << tint().name().toStdString();
}

TEST_F(TabStripViewTest, ATabShowsUnsavedChangesAndItsPathAsPlainText)
{
    // The name holds an opening tag. Anything that read it as rich text would swallow the "<b>"
    // and show only "bold.txt".
    EditorDocument &tagged = file(QStringLiteral("<b>bold.txt"));
    EditorDocument &other = file(QStringLiteral("other.txt"));
    workspace->select(tagged);
    // Selecting the second file leaves the first tab unselected, which the check of the hidden
    // close mark needs.
    workspace->select(other);
    TabItemView *tab = pane(0)->tabStrip()->tabs().at(0);
    ASSERT_FALSE(tab->isSelected());

    // The tooltip, read as Qt reads it, is the path and not markup.
    QTextDocument shown;
    // setHtml() undoes the escaping in the tooltip. A raw path would lose its "<b>" here and no
    // longer equal fullPath().
    shown.setHtml(tab->title()->toolTip());
    EXPECT_EQ(shown.toPlainText(), tagged.fullPath());
    EXPECT_EQ(tab->title()->text(), QStringLiteral("<b>bold.txt"));
    EXPECT_EQ(tab->title()->textFormat(), Qt::PlainText);

    // A clean tab that is not selected shows no close mark until the pointer is over it.
    EXPECT_EQ(tab->closeButton()->markOpacity(), 0.0);
    EXPECT_EQ(tab->closeButton()->toolTip(), QStringLiteral("Close this tab"));

    tagged.textStorage().setString(QStringLiteral("x"));
    tagged.refreshDirtyState();
    ASSERT_TRUE(tagged.isDirty());
    settle();
    EXPECT_EQ(tab->closeButton()->glyph(), TabGlyph::Kind::dirtyDot);
    EXPECT_EQ(tab->closeButton()->markOpacity(), 0.75);
    EXPECT_EQ(tab->closeButton()->toolTip(), QStringLiteral("Unsaved changes — click to close"));
    // The event is sent straight to the tab, so hovering does not depend on where the real pointer
    // is. sendEvent() returns after the tab has handled it, so the glyph can be read at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(tab, &enter);
    EXPECT_EQ(tab->closeButton()->glyph(), TabGlyph::Kind::cross);
    // Under the pointer the dot gives way to the cross, but the tooltip must go on warning about
    // the unsaved changes.
    EXPECT_EQ(tab->closeButton()->toolTip(), QStringLiteral("Unsaved changes — click to close"));
}

TEST_F(TabStripViewTest, TheTabMenuOffersPanesForThePaneCount)
{
    EditorDocument &a = file(QStringLiteral("a&b.txt"));
    workspace->select(a);
    // Builds the menu for the tab in the given pane and indexes its actions by text. The menu is
    // returned along with the map, because the map holds only bare pointers to actions that must
    // not outlive it.
    const auto items = [&](qsizetype paneIndex) {
        TabItemView *tab = pane(paneIndex)->tabStrip()->tabs().first();
        std::unique_ptr<QMenu> menu(TabContextMenu::build(*workspace, a, paneIndex, tab));
        QHash<QString, QAction *> found;
        for (QAction *action : menu->actions())
            found.insert(action->text(), action);
        return std::pair(std::move(menu), found);
    };
    {
        // With a single pane there is nowhere else to open or move the tab, so only splitting is
        // on offer.
        auto [menu, found] = items(0);
        EXPECT_TRUE(found.value(QStringLiteral("Split Editor Right"))->isEnabled());
        EXPECT_FALSE(found.value(QStringLiteral("Open in Pane"))->isEnabled());
        EXPECT_FALSE(found.value(QStringLiteral("Move to Next Pane"))->isEnabled());
        EXPECT_TRUE(found.value(QStringLiteral("Copy Full Path"))->isEnabled());
        found.value(QStringLiteral("Copy Full Path"))->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), a.fullPath());
        // Splitting keeps the document in pane 0 and shows it in pane 1 as well; items(1) below
        // depends on finding a tab there.
        found.value(QStringLiteral("Split Editor Right"))->trigger();
    }
    workspace->setLayout(SplitLayout::grid);
    // The grid has four panes, so there is nothing left to split, and the submenu lists one entry
    // for each pane.
    auto [menu, found] = items(1);
    EXPECT_FALSE(found.value(QStringLiteral("Split Editor Right"))->isEnabled());
    const QList<QAction *> panes = found.value(QStringLiteral("Open in Pane"))->menu()->actions();
    ASSERT_EQ(panes.size(), 4);
    EXPECT_EQ(panes.at(1)->text(), QStringLiteral("Pane 2"));
    // Labels count from one and indices from zero: index 1 is "Pane 2", the pane this menu was
    // opened in, so it can't be chosen.
    EXPECT_FALSE(panes.at(1)->isEnabled());
    panes.at(3)->trigger();
    // The entry at index 3 adds the document to that pane and takes it from none, so panes 0 and 1
    // keep theirs.
    EXPECT_EQ(workspace->groupIndices(a.id()), (QList<qsizetype>{0, 1, 3}));
}

} // namespace

namespace {

TEST_F(TabStripViewTest, TheNewFileAndCloseButtonsActOnTheirOwnPane)
{
    workspace->select(file(QStringLiteral("a.txt")));
    workspace->setLayout(SplitLayout::twoColumns);
    // The button belongs to pane 1, so the untitled document must appear there and that pane must
    // become the active one.
    QTest::mouseClick(pane(1)->tabStrip()->newFileButton(), Qt::LeftButton);
    EXPECT_EQ(workspace->activeGroupIndex(), 1);
    ASSERT_EQ(pane(1)->tabStrip()->tabs().size(), 1);
    TabItemView *made = pane(1)->tabStrip()->tabs().first();
    EXPECT_TRUE(made->isSelected());
    EXPECT_TRUE(made->document()->isUntitled());

    // Closes the tab, so `made` must not be used after this. It was the only tab of the pane,
    // which turns empty, and its document leaves the workspace, where a.txt alone remains.
    QTest::mouseClick(made->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(pane(1)->tabStrip()->tabs().isEmpty());
    EXPECT_EQ(pane(1)->contentKind(), PaneContent::Kind::empty);
    EXPECT_EQ(workspace->documents().size(), 1);
}

TEST_F(TabStripViewTest, APluginBufferCannotBeSavedFromItsTab)
{
    VirtualSource source;
    source.pluginID = QStringLiteral("org.example");
    source.key = QStringLiteral("report");
    source.label = QStringLiteral("weekly");
    // The buffer is opened from a source and a text, with no file path; that is why its menu can
    // offer neither saving nor copying a path. Its tab title joins the title given here and the
    // source's label.
    const auto opened = workspace->openVirtual(source, QStringLiteral("Report"), QStringLiteral("text"));
    ASSERT_TRUE(opened.has_value());
    TabItemView *tab = pane(0)->tabStrip()->tabs().first();
    EXPECT_EQ(tab->titleText(), QStringLiteral("Report — weekly"));
    EXPECT_EQ(tab->documentButton()->glyph(), TabGlyph::Kind::pluginBuffer);
    std::unique_ptr<QMenu> menu(TabContextMenu::build(*workspace, **opened, 0, tab));
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Save")) {
            EXPECT_FALSE(action->isEnabled());
        } else if (action->text() == QStringLiteral("Copy Full Path")) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
}

TEST_F(TabStripViewTest, TheDocumentMarkTogglesTheBookmarkAndTheMenuSaysWhich)
{
    EditorDocument &a = file(QStringLiteral("a.txt"));
    EditorDocument &b = file(QStringLiteral("b.txt"));
    workspace->select(a);
    workspace->select(b);
    settle();
    TabItemView *tab = pane(0)->tabStrip()->tabs().first();
    ASSERT_EQ(tab->document(), &a);
    // The middle of the button within the tab. The click is addressed to the tab at this point, so
    // it has to act on the mark and not select the tab.
    const QPoint mark = tab->documentButton()->geometry().center();
    QTest::mouseClick(tab, Qt::LeftButton, {}, mark);
    settle();
    EXPECT_TRUE(workspace->isBookmarked(&a));
    EXPECT_EQ(workspace->activeDocument(), &b) << "the mark toggles without choosing the tab";
    // Fetched again after settle() rather than trusting the pointer from before the strip was
    // updated.
    tab = pane(0)->tabStrip()->tabs().first();
    EXPECT_EQ(tab->documentButton()->glyph(), TabGlyph::Kind::bookmarkedDocument);
    std::unique_ptr<QMenu> menu(TabContextMenu::build(*workspace, a, 0, tab));
    QAction *bookmark = menuItem(*menu, QStringLiteral("Remove Bookmark"));
    ASSERT_NE(bookmark, nullptr);
    // The menu was built while the bookmark was set, so its item removes it; triggering it brings
    // the document back to where the test began.
    bookmark->trigger();
    EXPECT_FALSE(workspace->isBookmarked(&a));

    // A new document has not been saved to a file yet, so its mark is disabled and the tooltip
    // says what to do first.
    workspace->newDocument();
    settle();
    TabItemView *untitled = pane(0)->tabStrip()->tabs().last();
    EXPECT_FALSE(untitled->documentButton()->isEnabled());
    EXPECT_EQ(untitled->documentButton()->toolTip(), QStringLiteral("Bookmark — save this file first to keep it in Bookmarks"));
}

} // namespace

namespace {

// Renaming is for untitled buffers; revealing for files under one of the window's folders.
TEST_F(TabStripViewTest, TheTabMenuRenamesUntitledBuffersAndRevealsFilesInTheTree)
{
    // Answers the rename prompt from a list, so no dialog waits for a user.
    ScriptedPrompts prompts;
    workspace->setTextPromptPresenter(&prompts);
    ASSERT_TRUE(QDir().mkpath(pathFor(QStringLiteral("project/src"))));
    EditorDocument &inside = file(QStringLiteral("project/src/a.txt"));
    EditorDocument &outside = file(QStringLiteral("elsewhere.txt"));
    EditorDocument *untitled = workspace->newDocument();
    // Only project becomes a folder of the window: a.txt lies under it, elsewhere.txt beside it,
    // and the untitled buffer has no place in the tree.
    workspace->folders().setFolderRoot(QUrl::fromLocalFile(pathFor(QStringLiteral("project"))));
    workspace->select(inside);
    settle();
    TabItemView *tab = pane(0)->tabStrip()->tabs().first();

    // The menu follows the document passed in; `tab` is the same widget for all three. The result
    // is false both for a disabled item and for a missing one.
    const auto enabled = [&](EditorDocument &document, const QString &text) {
        std::unique_ptr<QMenu> menu(TabContextMenu::build(*workspace, document, 0, tab));
        const QAction *action = menuItem(*menu, text);
        return action && action->isEnabled();
    };
    EXPECT_TRUE(enabled(*untitled, QStringLiteral("Rename…")));
    EXPECT_FALSE(enabled(inside, QStringLiteral("Rename…")));
    EXPECT_FALSE(enabled(*untitled, QStringLiteral("Reveal in Folder Tree")));
    EXPECT_FALSE(enabled(outside, QStringLiteral("Reveal in Folder Tree")));
    EXPECT_TRUE(enabled(inside, QStringLiteral("Reveal in Folder Tree")));

    // The answer must be in place before the trigger, which asks for the name and applies it
    // before it returns.
    prompts.answers = {QStringLiteral("notes")};
    std::unique_ptr<QMenu> untitledMenu(TabContextMenu::build(*workspace, *untitled, 0, tab));
    menuItem(*untitledMenu, QStringLiteral("Rename…"))->trigger();
    EXPECT_EQ(untitled->displayName(), QStringLiteral("notes"));

    std::unique_ptr<QMenu> insideMenu(TabContextMenu::build(*workspace, inside, 0, tab));
    menuItem(*insideMenu, QStringLiteral("Reveal in Folder Tree"))->trigger();
    ASSERT_TRUE(workspace->folders().revealRequest().has_value());
    // Only the end of the path is compared, as the front is the folder the test happens to run in.
    EXPECT_TRUE(workspace->folders().revealRequest()->path.endsWith(QStringLiteral("/project/src/a.txt")));
    // Revealing a file must also open the folder that holds it, or its row would stay out of
    // sight.
    EXPECT_TRUE(workspace->folders().isFolderExpanded(QUrl::fromLocalFile(pathFor(QStringLiteral("project/src"))).path()));
    // `prompts` is a local of this test, so the workspace must let go of it before it is
    // destroyed.
    workspace->setTextPromptPresenter(nullptr);
}

} // namespace
