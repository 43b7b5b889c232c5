/*
 * Checks how commits are placed on lanes and joined by edges, from histories written as short
 * strings. commitsOf turns the strings of one History into commits, the layout runs over them, and
 * the test compares nodes, edges and lane count with the values in the same History. Each entry at
 * the end of the file runs as a test of its own, so a new case needs one more entry and no new
 * code.
 */
#include "Core/Plugins/CommitGraphLayout.h"

#include <gtest/gtest.h>

#include <ostream>

// The child's end comes first: {0, 0, 2, 1} prints as (0,0)->(2,1).
void PrintTo(const CommitGraphLayout::Edge &edge, std::ostream *out)
{
    *out << '(' << edge.fromRow << ',' << edge.fromLane << ")->(" << edge.toRow << ',' << edge.toLane << ')';
}

namespace {

using Edge = CommitGraphLayout::Edge;

// One history together with the layout expected of it. Rows count from 0 at the top, and so do
// lanes.
struct History {
    const char *name;
    // "sha:parent,parent" per row, top first.
    std::vector<const char *> rows;
    // One lane per entry of rows, in the same order.
    std::vector<int> lanes;
    // Compared as a list, so order counts: by child row from the top, and within a row by the
    // order of its parents.
    std::vector<Edge> edges;
    int laneCount;
};

// Fills in the hash and the parents and leaves the other fields at their defaults. "m:b,c" gives m
// with the parents b and c, and "a:" gives a root.
QList<RepositoryCommit> commitsOf(const std::vector<const char *> &rows)
{
    QList<RepositoryCommit> commits;
    for (const char *row : rows) {
        const QStringList parts = QString::fromUtf8(row).split(u':');
        RepositoryCommit commit;
        commit.sha = parts[0];
        // Splitting an empty string yields one empty piece, so without this check a root would get
        // a parent with an empty hash.
        if (parts.size() > 1 && !parts[1].isEmpty())
            commit.parents = parts[1].split(u',');
        commits.append(commit);
    }
    return commits;
}

class CommitGraphLayoutTest : public testing::TestWithParam<History> {};

TEST_P(CommitGraphLayoutTest, PlacesLanesAndEdges)
{
    const History &history = GetParam();
    const QList<RepositoryCommit> commits = commitsOf(history.rows);
    const CommitGraphLayout::Result result = CommitGraphLayout::layout(commits);
    // Fatal, because the loop below uses the node's index to reach into commits as well.
    ASSERT_EQ(result.nodes.size(), history.rows.size());
    std::vector<int> lanes;
    for (size_t row = 0; row < result.nodes.size(); ++row) {
        EXPECT_EQ(result.nodes[row].row, int(row));
        EXPECT_EQ(result.nodes[row].sha, commits[qsizetype(row)].sha);
        lanes.push_back(result.nodes[row].lane);
    }
    EXPECT_EQ(lanes, history.lanes);
    EXPECT_EQ(result.edges, history.edges);
    EXPECT_EQ(result.laneCount, history.laneCount);
}

// In LaneReuse a holds lane 0 while it waits for r, x opens lane 1 and frees it for want of a
// parent, and b takes lane 1 again, so two lanes are enough. In CutOffParent the parent is not
// among the rows: it gets no edge and holds no lane, so c is back on lane 0. The name becomes part
// of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Histories, CommitGraphLayoutTest,
    testing::Values(
        History{"Empty", {}, {}, {}, 0},
        History{"Single", {"a:"}, {0}, {}, 1},
        History{"Linear", {"c:b", "b:a", "a:"}, {0, 0, 0}, {{0, 0, 1, 0}, {1, 0, 2, 0}}, 1},
        History{"MergeAndFork", {"m:b,c", "b:r", "c:r", "r:"}, {0, 0, 1, 0},
                {{0, 0, 1, 0}, {0, 0, 2, 1}, {1, 0, 3, 0}, {2, 1, 3, 0}}, 2},
        History{"LaneReuse", {"a:r", "x:", "b:r", "r:"}, {0, 1, 1, 0}, {{0, 0, 3, 0}, {2, 1, 3, 0}}, 2},
        History{"CutOffParent", {"b:a", "a:gone", "c:"}, {0, 0, 0}, {{0, 0, 1, 0}}, 1},
        History{"Roots", {"a:", "b:"}, {0, 0}, {}, 1},
        // The lane that waits for a parent already drawn above stays reserved to the end.
        History{"ParentAboveChild", {"p:", "c:p", "d:"}, {0, 0, 1}, {{1, 0, 0, 0}}, 2},
        History{"DuplicateParents", {"m:p,p", "p:"}, {0, 0}, {{0, 0, 1, 0}, {0, 0, 1, 0}}, 1},
        History{"Octopus", {"m:a,b,c", "a:r", "b:r", "c:r", "r:"}, {0, 0, 1, 2, 0},
                {{0, 0, 1, 0}, {0, 0, 2, 1}, {0, 0, 3, 2}, {1, 0, 4, 0}, {2, 1, 4, 0}, {3, 2, 4, 0}}, 3},
        // Four branch tips over one base: each tip opens a lane, the base closes them all.
        History{"ManyBranches", {"t1:r", "t2:r", "t3:r", "t4:r", "r:"}, {0, 1, 2, 3, 0},
                {{0, 0, 4, 0}, {1, 1, 4, 0}, {2, 2, 4, 0}, {3, 3, 4, 0}}, 4},
        // A repeated hash: one node per row; the later row and the last node's lane win.
        History{"RepeatedSha", {"a:b", "b:", "x:", "b:"}, {0, 0, 0, 0}, {{0, 0, 3, 0}}, 1},
        History{"RepeatedShaOnOtherLane", {"a:b", "b:", "y:z", "b:", "z:"}, {0, 0, 0, 1, 0},
                {{0, 0, 3, 1}, {2, 0, 4, 0}}, 2}),
    [](const testing::TestParamInfo<History> &info) { return std::string(info.param.name); });

} // namespace
