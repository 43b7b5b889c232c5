// The search results panel over a real search of a small tree: its header in each state, the
// grouping by file, the tick boxes and a click that opens a result. Saves the panel as
// screenshots/search-results*.png in the build folder for a person to look at.

#include "Core/Find/FindInFilesModel.h"
#include "Views/Sidebar/SearchResultDelegate.h"
#include "Views/Sidebar/SearchResultsModel.h"
#include "Views/Sidebar/SearchResultsPanelView.h"

#include "Core/Folders/WorkspaceFolder.h"

#include "Views/FindViewsTestWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include <tuple>

namespace {

class SearchResultsPanelViewTest : public FindViewsTest {
protected:
    void SetUp() override
    {
        FindViewsTest::SetUp();
        QDir().mkpath(pathFor(u"project/src"_qs));
        root = QFileInfo(pathFor(u"project"_qs)).canonicalFilePath();
        put(u"src/cache.cpp"_qs, "int cache = 0;\nvoid clearCache() { cache = 0; }\n");
        put(u"src/store.h"_qs, "struct Store { int cache; };\n");
        put(u"README.md"_qs, "The cache keeps results.\r\n");
        workspace->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(root), {}}});
    }

    void put(const QString &relative, const QByteArray &bytes)
    {
        QFile file(root + u"/"_qs + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void search(const QString &query)
    {
        find().setQuery(query);
        workspace->findInFiles().search();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !workspace->findInFiles().isSearching(); }, 10000));
        settle();
    }

    // Clicks row `row` of file `file` (a file row itself when `row` is -1), on its tick box or
    // on its text.
    void click(SearchResultsPanelView &panel, int file, int row, bool onTick)
    {
        QTreeView *list = panel.list();
        QModelIndex index = panel.model()->index(file, 0);
        if (row >= 0)
            index = panel.model()->index(row, 0, index);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(index);
        const QPoint at = onTick ? panel.delegate()->checkRect(option).center() : option.rect.center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        settle();
    }

    static void save(QWidget &widget, const char *name)
    {
        settle();
        const QString folder = QCoreApplication::applicationDirPath() + u"/../screenshots"_qs;
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(widget.grab().save(folder + u"/"_qs + QLatin1String(name) + u".png"_qs));
    }

    QString root;
};

TEST_F(SearchResultsPanelViewTest, GroupsResultsByFileInOrderOfFirstOccurrence)
{
    FileSearchHit a1{QUuid::createUuid(), u"/a/x.txt"_qs, 1, u"one"_qs, {}, {}};
    FileSearchHit b1{QUuid::createUuid(), u"/b/x.txt"_qs, 1, u"two"_qs, {}, {}};
    FileSearchHit a2{QUuid::createUuid(), u"/a/x.txt"_qs, 5, u"three"_qs, {}, {}};
    const QList<SearchResultsModel::Group> groups = SearchResultsModel::grouped({a1, b1, a2});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].path, u"/a/x.txt"_qs);
    EXPECT_EQ(groups[0].hits, (QList<FileSearchHit>{a1, a2}));
    EXPECT_EQ(groups[1].hits, QList<FileSearchHit>{b1});
}

// Batches grow the list as a search hands them over: each run of new files goes in as one
// block of rows with their results, a file already shown gets its further results as one
// block, and the rows end up as the grouping of the whole list.
TEST_F(SearchResultsPanelViewTest, GrowsInBlocksAsBatchesArrive)
{
    FindInFilesModel &results = workspace->findInFiles();
    SearchResultsModel model(results);
    const auto hit = [](const QString &path, qint64 line) {
        return FileSearchHit{QUuid::createUuid(), path, line, u"text"_qs, {}, {}};
    };
    QList<std::tuple<QString, int, int>> inserts;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [&](const QModelIndex &parent, int first, int last) {
                         inserts.append({parent.isValid() ? model.groups()[parent.row()].path : QString(), first, last});
                     });
    const QList<FileSearchHit> first{hit(u"/a"_qs, 1), hit(u"/a"_qs, 2), hit(u"/b"_qs, 1), hit(u"/c"_qs, 4)};
    results.setHits(first);
    // A reset from empty.
    inserts.clear();
    const QList<FileSearchHit> second{hit(u"/c"_qs, 9), hit(u"/c"_qs, 10), hit(u"/d"_qs, 1), hit(u"/e"_qs, 1),
                                      hit(u"/d"_qs, 3), hit(u"/a"_qs, 7)};
    results.setHits(first + second);
    EXPECT_EQ(inserts, (QList<std::tuple<QString, int, int>>{{u"/c"_qs, 1, 2}, {QString(), 3, 4}, {u"/a"_qs, 2, 2}}));
    const QList<SearchResultsModel::Group> expected = SearchResultsModel::grouped(first + second);
    ASSERT_EQ(model.groups().size(), expected.size());
    for (qsizetype group = 0; group < expected.size(); ++group) {
        EXPECT_EQ(model.groups()[group].path, expected[group].path);
        EXPECT_EQ(model.groups()[group].hits, expected[group].hits);
        EXPECT_EQ(model.rowCount(model.index(int(group), 0)), expected[group].hits.size());
    }
}

TEST_F(SearchResultsPanelViewTest, ShowsCountsTicksAndOpensResults)
{
    auto *panel = place(new SearchResultsPanelView(*workspace, workspace->findInFiles(), workspace->folders()));
    window->resize(300, 520);
    EXPECT_EQ(panel->countLabel()->text(), u"0 results"_qs);
    find().setShowsReplace(true);
    settle();
    EXPECT_FALSE(panel->replaceSelectedButton()->isVisible()) << "nothing to choose among";

    search(u"cache"_qs);
    EXPECT_EQ(panel->model()->rowCount(), 3);
    EXPECT_EQ(panel->countLabel()->text(), u"5 of 5 selected"_qs);
    EXPECT_TRUE(panel->replaceSelectedButton()->isVisible());
    EXPECT_TRUE(panel->replaceSelectedButton()->isEnabled());
    EXPECT_EQ(panel->allResultsBox()->checkState(), Qt::Checked);

    // "src/cache.cpp" holds three results: untick its second, then the whole file twice.
    const int cacheFile = [&] {
        for (int row = 0; row < panel->model()->rowCount(); ++row)
            if (panel->model()->index(row, 0).data().toString() == u"cache.cpp"_qs)
                return row;
        return -1;
    }();
    ASSERT_GE(cacheFile, 0);
    click(*panel, cacheFile, 1, true);
    EXPECT_EQ(panel->countLabel()->text(), u"4 of 5 selected"_qs);
    EXPECT_EQ(panel->model()->check(panel->model()->index(cacheFile, 0)), SearchResultCheck::mixed);
    EXPECT_EQ(panel->model()->index(cacheFile, 0).data(Qt::AccessibleDescriptionRole).toString(), u"partly ticked"_qs);
    EXPECT_EQ(panel->allResultsBox()->checkState(), Qt::PartiallyChecked);
    save(*window, "search-results-ticks");
    click(*panel, cacheFile, -1, true);
    EXPECT_EQ(panel->countLabel()->text(), u"5 of 5 selected"_qs) << "a mixed box ticks all";
    click(*panel, cacheFile, -1, true);
    EXPECT_EQ(panel->countLabel()->text(), u"2 of 5 selected"_qs);
    panel->allResultsBox()->click();
    settle();
    EXPECT_EQ(panel->countLabel()->text(), u"5 of 5 selected"_qs);

    find().setShowsReplace(false);
    settle();
    EXPECT_EQ(panel->countLabel()->text(), u"5 results"_qs);
    EXPECT_FALSE(panel->allResultsBox()->isVisible());
    save(*window, "search-results");

    // The README's result is on a CRLF line; the editor's text has no "\r".
    int readme = -1;
    for (int row = 0; row < panel->model()->rowCount(); ++row)
        if (panel->model()->index(row, 0).data().toString() == u"README.md"_qs)
            readme = row;
    ASSERT_GE(readme, 0);
    click(*panel, readme, 0, false);
    EXPECT_TRUE(QTest::qWaitFor([this] { return workspace->activeDocument() != nullptr; }, 2000));
    ASSERT_NE(workspace->activeDocument(), nullptr);
    EXPECT_TRUE(workspace->activeDocument()->url()->toLocalFile().endsWith(u"README.md"_qs));

    panel->clearButton()->click();
    settle();
    EXPECT_EQ(panel->countLabel()->text(), u"0 results"_qs);
    EXPECT_EQ(panel->model()->rowCount(), 0);
}

// A row's menu reveals its file in the folder tree, for files under the window's folders only;
// the tick boxes say what they choose.
TEST_F(SearchResultsPanelViewTest, RowsRevealTheirFileAndTheTickBoxesSayWhatTheyChoose)
{
    auto *panel = place(new SearchResultsPanelView(*workspace, workspace->findInFiles(), workspace->folders()));
    window->resize(300, 520);
    search(u"cache"_qs);
    const QList<FileSearchHit> hits = workspace->findInFiles().hits();
    ASSERT_FALSE(hits.isEmpty());
    // A result from outside every folder, as a search before the folders changed leaves it.
    FileSearchHit outside{QUuid::createUuid(), pathFor(u"elsewhere.txt"_qs), 1, u"cache"_qs, {}, {}};
    workspace->findInFiles().setHits(hits + QList<FileSearchHit>{outside});
    settle();

    const auto menuAt = [&](const QModelIndex &index) {
        return std::unique_ptr<QMenu>(panel->rowMenu(panel->list()->visualRect(index).center()));
    };
    const QModelIndex outsideFile = panel->model()->index(panel->model()->rowCount() - 1, 0);
    std::unique_ptr<QMenu> refused = menuAt(outsideFile);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->actions().first()->text(), u"Reveal in Folder Tree"_qs);
    EXPECT_FALSE(refused->actions().first()->isEnabled());

    const QModelIndex firstResult = panel->model()->index(0, 0, panel->model()->index(0, 0));
    std::unique_ptr<QMenu> menu = menuAt(firstResult);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->actions().first()->isEnabled());
    menu->actions().first()->trigger();
    ASSERT_TRUE(workspace->folders().revealRequest().has_value());
    EXPECT_EQ(QFileInfo(workspace->folders().revealRequest()->path).fileName(),
              QFileInfo(panel->model()->hit(firstResult)->path).fileName());
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::files());

    EXPECT_EQ(panel->delegate()->tickHelp(panel->model()->index(0, 0)), u"Tick or untick every result in this file"_qs);
    EXPECT_EQ(panel->delegate()->tickHelp(firstResult), u"Include this result in Replace Selected"_qs);
}

} // namespace
