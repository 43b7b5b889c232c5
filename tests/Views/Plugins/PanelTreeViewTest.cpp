/*
 * Checks how a flat list of slash-separated paths becomes a tree of rows, and how folding changes
 * which rows show. PanelTreeRows does the ordering, PanelTreeModel keeps the folded folders and
 * turns rows into lines, and PanelTreeView passes clicks on either to the model or to the select
 * handler. Rows are compared as short text such as "lib 1/", so one list shows order, depth and
 * kind together.
 */
#include "Views/Plugins/PanelTreeView.h"

#include "Views/Plugins/PanelListView.h"
#include "Views/Plugins/PanelNodeActions.h"
#include "Views/Plugins/PanelTreeModel.h"
#include "Views/Plugins/PanelTreeRows.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

QList<PanelTreeItem> items(const QStringList &paths)
{
    QList<PanelTreeItem> made;
    // Only the path is set; the badge and its tint are left without a value.
    for (const QString &path : paths)
        made.append({path, std::nullopt, std::nullopt});
    return made;
}

// Each row as its name, depth and "/" for a folder: "lib 1/".
QStringList described(const std::vector<PanelTreeRows::Row> &rows)
{
    QStringList found;
    for (const PanelTreeRows::Row &row : rows)
        found << row.name + u' ' + QString::number(row.depth) + (row.isFolder ? QStringLiteral("/") : QString());
    return found;
}

PanelNode treeNode(const QStringList &paths)
{
    return PanelNode{PanelNode::Tree{items(paths)}};
}

TEST(PanelTreeViewTest, foldersComeFirstAndNamesSortAsAPersonReadsThem)
{
    // Folders come before files at each level. Numbers in names count by value, so file2 precedes
    // file10, and case is ignored, so README follows both and a.txt precedes B.txt.
    const struct {
        QStringList paths;
        QStringList rows;
    } cases[] = {
        {{"src/a.c", "src/lib/b.c", "README", "file10", "file2"},
         {"src 0/", "lib 1/", "b.c 2", "a.c 1", "file2 0", "file10 0", "README 0"}},
        // A file named as another item's folder shows twice: the folder, the file, its contents.
        {{"a/b", "a"}, {"a 0/", "a 0", "b 1"}},
        // Empty components are names too.
        {{"/x"}, {" 0/", "x 1"}},
        {{"a//b"}, {"a 0/", " 1/", "b 2"}},
        {{"/"}, {" 0/", " 1"}},
        {{"B.txt", "a.txt", "C/d"}, {"C 0/", "d 1", "a.txt 0", "B.txt 0"}},
    };
    for (const auto &one : cases)
        EXPECT_EQ(described(PanelTreeRows::ordered(items(one.paths))), one.rows) << one.paths.join(u',').toStdString();
}

TEST(PanelTreeViewTest, aPathTooDeepToReadIsLeftOutAndTheRestStays)
{
    QStringList deep;
    for (int level = 0; level < 10'000; ++level)
        deep << QStringLiteral("d");
    // The path of 10,000 components gives no row at all, not even for its upper folders, while its
    // neighbour is kept.
    const auto rows = PanelTreeRows::ordered(items({deep.join(u'/'), QStringLiteral("kept")}));
    EXPECT_EQ(described(rows), QStringList{QStringLiteral("kept 0")});
}

TEST(PanelTreeViewTest, aClickOnAFolderFoldsItAndAClickOnAFileChoosesItsPath)
{
    QStringList chosen;
    PanelNodeActions actions;
    actions.select = [&](const QString &id) { chosen << id; };
    PanelTreeView view(1, actions);
    view.present(treeNode({"src/a.c", "src/lib/b.c", "README", "file10", "file2"}));
    view.resize(300, 400);
    view.show();
    PanelListView &list = view.list();
    // Two folders and five files make seven rows, since every folder starts open.
    ASSERT_EQ(list.model().rowCount(), 7);
    EXPECT_EQ(list.height(), 7 * list.lineHeight());

    // At the far end of the line, past its text: the whole line takes the click.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(list.width() - 2, list.lineRect(0).center().y()));
    // The rows left are src, file2, file10 and README.
    EXPECT_EQ(list.model().rowCount(), 4) << "src, lib, b.c and a.c fold into src";
    EXPECT_EQ(described(view.model().rows()).first(), QStringLiteral("src 0/"));

    // A re-render keeps what was folded, even across a render without the folder.
    view.present(treeNode({"README"}));
    view.present(treeNode({"src/a.c", "README"}));
    EXPECT_EQ(described(view.model().rows()), (QStringList{"src 0/", "README 0"}));

    // With src still folded, README is the second row.
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.lineRect(1).center());
    EXPECT_EQ(chosen, QStringList{QStringLiteral("README")});
    // Opening src again brings a.c back, which shows that the click undoes the fold kept across
    // the renders.
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.lineRect(0).center());
    EXPECT_EQ(described(view.model().rows()), (QStringList{"src 0/", "a.c 1", "README 0"}));
}

TEST(PanelTreeViewTest, expandingAFolderShowsItsSubfoldersAsTheyWereLeft)
{
    PanelTreeModel model;
    model.setItems(items({"src/a.c", "src/lib/b.c"}));
    // The inner folder is folded first and then hidden by its parent. Its own state must survive
    // that, so b.c is still missing once src opens again.
    model.toggle(QStringLiteral("src/lib"));
    model.toggle(QStringLiteral("src"));
    EXPECT_EQ(described(model.rows()), QStringList{QStringLiteral("src 0/")});
    model.toggle(QStringLiteral("src"));
    EXPECT_EQ(described(model.rows()), (QStringList{"src 0/", "lib 1/", "a.c 1"}));
    const PanelListLine folder = model.line(1);
    EXPECT_EQ(folder.chevron, PanelListLine::Chevron::collapsed);
    // The indent is 12 for each level of depth plus a fixed 10, so depth 1 gives 22.
    EXPECT_EQ(folder.indent, 1 * 12 + 10);
    EXPECT_EQ(folder.symbol, QStringLiteral("folder"));
    // A file has a blank chevron in place of none.
    EXPECT_EQ(model.line(2).chevron, PanelListLine::Chevron::blank);
    EXPECT_EQ(model.line(2).symbol, QStringLiteral("doc.text"));
}

TEST(PanelTreeViewTest, anEmptyBadgeShowsNoBadge)
{
    PanelTreeModel model;
    // The first badge is present but empty, unlike the missing ones from items(), and the line
    // must treat it as no badge even though a tint is given.
    model.setItems({{QStringLiteral("a"), QString(), PanelTint::warning}, {QStringLiteral("b"), QStringLiteral("M"), PanelTint::warning}});
    EXPECT_FALSE(model.line(0).badge);
    EXPECT_EQ(model.line(1).badge, QStringLiteral("M"));
}

} // namespace
