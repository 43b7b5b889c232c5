/*
 * Checks the commit graph's geometry and colours by presenting small histories and a very wide
 * one. Commits are listed with children before their parents, and the layout gives each a lane.
 * Expected positions are compared with the view's own geometry functions, and the rendered image
 * is sampled at the dots' centres to show that the painting follows the same numbers.
 */
#include "Views/Plugins/CommitGraphView.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

RepositoryCommit commit(const QString &sha, const QStringList &parents, const QStringList &refs = {})
{
    return RepositoryCommit{sha, parents, u"Subject of "_qs + sha, u"Ann"_qs, u"2026-12-19"_qs, refs};
}

// A merge of two lines that forked from a root: lanes 0, 0, 1, 0.
QList<RepositoryCommit> mergeAndFork(const QStringList &topRefs = {})
{
    return {commit(u"m"_qs, {u"b"_qs, u"c"_qs}, topRefs), commit(u"b"_qs, {u"r"_qs}), commit(u"c"_qs, {u"r"_qs}),
            commit(u"r"_qs, {})};
}

QImage painted(CommitGraphView &view)
{
    view.resize(300, view.sizeHint().height());
    QImage image(view.size(), QImage::Format_ARGB32);
    // A transparent ground keeps a dot that was not drawn from passing for one in its lane's
    // colour.
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

TEST(CommitGraphViewTest, dotsSitOnTheirLanesInTheirLanesColours)
{
    CommitGraphView view(0);
    view.present(PanelNode{PanelNode::Graph{mergeAndFork()}});
    // One lane takes 21 and each further one 13, so two lanes take 34.
    EXPECT_EQ(view.graphWidth(), 34);
    EXPECT_EQ(view.graphHeight(), 4 * 34);
    const QImage image = painted(view);
    const int lanes[] = {0, 0, 1, 0};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(view.layout().nodes[size_t(row)].lane, lanes[row]);
        // The view is painted with an inset above its rows, which rowY does not include, so it is
        // added to reach the dot.
        const QPoint centre(int(CommitGraphView::laneX(lanes[row])), int(CommitGraphView::inset + view.rowY(row)));
        EXPECT_EQ(image.pixelColor(centre).rgb(), CommitGraphView::laneColour(lanes[row], view.palette()).rgb()) << row;
    }
    EXPECT_EQ(CommitGraphView::laneX(0), 10.5);
    EXPECT_EQ(view.rowY(0), 11);
    // The second column is orange, the first blue.
    const QColor second = CommitGraphView::laneColour(1, view.palette());
    EXPECT_GT(second.red(), 200);
    EXPECT_LT(second.blue(), 50);
    EXPECT_GT(CommitGraphView::laneColour(0, view.palette()).blue(), 200);
}

TEST(CommitGraphViewTest, aRowWithRefsIsTallerAndPushesTheRestDown)
{
    CommitGraphView plain(0);
    plain.present(PanelNode{PanelNode::Graph{mergeAndFork()}});
    CommitGraphView withRefs(0);
    withRefs.present(PanelNode{PanelNode::Graph{mergeAndFork({u"main"_qs, u"v1.0"_qs})}});
    // The refs add 17 to their row, 34 + 17 = 51, and every later row starts lower by the same
    // amount.
    EXPECT_EQ(withRefs.rowHeightAt(0), 51);
    EXPECT_EQ(withRefs.rowHeightAt(1), 34);
    for (int row = 1; row < 4; ++row)
        EXPECT_EQ(withRefs.rowY(row) - plain.rowY(row), 17) << row;
    EXPECT_EQ(withRefs.graphHeight(), plain.graphHeight() + 17);
    const QImage image = painted(withRefs);
    EXPECT_EQ(image.pixelColor(int(CommitGraphView::laneX(0)), int(CommitGraphView::inset + withRefs.rowY(3))).rgb(),
              CommitGraphView::laneColour(0, withRefs.palette()).rgb());
}

TEST(CommitGraphViewTest, manyLanesShareTheSixthColumnAndNoCommitsDrawNothing)
{
    // Lanes are 13 apart from 10.5, so lane 5 sits at 10.5 + 5 * 13 = 75.5. Later lanes share that
    // place, which caps the width at 21 + 5 * 13 = 86.
    EXPECT_EQ(CommitGraphView::laneX(5), 75.5);
    EXPECT_EQ(CommitGraphView::laneX(7), 75.5);
    EXPECT_EQ(CommitGraphView::graphWidth(0), 21);
    EXPECT_EQ(CommitGraphView::graphWidth(10'000), 86);
    // No tip is the parent of another and all wait for the same root, so each keeps a lane of its
    // own until the root comes last.
    QList<RepositoryCommit> tips;
    for (int lane = 0; lane < 10'000; ++lane)
        tips.append(commit(u"t"_qs + QString::number(lane), {u"root"_qs}));
    tips.append(commit(u"root"_qs, {}));
    CommitGraphView view(0);
    view.present(PanelNode{PanelNode::Graph{tips}});
    EXPECT_EQ(view.layout().laneCount, 10'000);
    EXPECT_EQ(view.graphWidth(), 86);
    // Lane 7 is drawn at the place of lane 5 but takes the colour of lane 1, so colour follows the
    // lane's number and not its column.
    EXPECT_EQ(CommitGraphView::laneColour(7, view.palette()), CommitGraphView::laneColour(1, view.palette()));

    CommitGraphView empty(0);
    empty.present(PanelNode{PanelNode::Graph{}});
    EXPECT_EQ(empty.graphWidth(), 21);
    EXPECT_EQ(empty.graphHeight(), 0);
    // No pixel is compared here; the call runs the painting with no rows to draw.
    painted(empty);
}

} // namespace
