#pragma once

#include "Core/Plugins/RepositoryCommit.h"

#include <QList>
#include <QString>

#include <vector>

// Where each commit of a list in display order (row 0 at the top) sits in a lane graph, and
// which rows and lanes each child-to-parent line joins. A pure function over the commits'
// hashes and parents; a parent that is not in the list draws no line.
class CommitGraphLayout {
public:
    struct Node {
        QString sha;
        int row = 0;
        int lane = 0;
        friend bool operator==(const Node &, const Node &) = default;
    };
    struct Edge {
        int fromRow = 0;
        int fromLane = 0;
        int toRow = 0;
        int toLane = 0;
        friend bool operator==(const Edge &, const Edge &) = default;
    };
    struct Result {
        // One per commit, in the commits' order.
        std::vector<Node> nodes;
        // By child row, then by the child's parent order.
        std::vector<Edge> edges;
        // Every lane ever opened: lanes are reused but never renumbered.
        int laneCount = 0;
    };

    // A hash listed twice keeps its later row, and the lane of its last node: lines to it end
    // there.
    static Result layout(const QList<RepositoryCommit> &commits);
};
