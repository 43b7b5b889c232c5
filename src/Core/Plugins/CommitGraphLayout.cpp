/*
 * Assigns lanes in one pass from row 0 down, each lane remembering the hash it waits for, then
 * turns the collected links into edges. Edges wait for the end because a parent's lane is settled
 * only when its own row is reached. The pass counts on children standing above their parents: a
 * lane left waiting for a row already passed stays taken.
 */
#include "Core/Plugins/CommitGraphLayout.h"

#include <QHash>

#include <optional>

namespace {

// Each lane is free or names the commit it waits for; freed lanes keep their index.
using Lanes = std::vector<std::optional<QString>>;

int firstLaneWaitingFor(const Lanes &lanes, const QString &sha)
{
    for (size_t lane = 0; lane < lanes.size(); ++lane)
        if (lanes[lane] && *lanes[lane] == sha)
            return int(lane);
    return -1;
}

// The lowest free lane, or a new one, now waiting for `sha`.
int takeFreeLane(Lanes &lanes, const QString &sha)
{
    for (size_t lane = 0; lane < lanes.size(); ++lane) {
        if (!lanes[lane]) {
            lanes[lane] = sha;
            return int(lane);
        }
    }
    lanes.emplace_back(sha);
    return int(lanes.size()) - 1;
}

struct Link {
    int row;
    int lane;
    QString parent;
};

} // namespace

CommitGraphLayout::Result CommitGraphLayout::layout(const QList<RepositoryCommit> &commits)
{
    QHash<QString, int> rows;
    rows.reserve(commits.size());
    for (int row = 0; row < commits.size(); ++row)
        rows.insert(commits[row].sha, row);

    Result result;
    result.nodes.reserve(size_t(commits.size()));
    Lanes lanes;
    std::vector<Link> links;
    for (int row = 0; row < commits.size(); ++row) {
        const RepositoryCommit &commit = commits[row];
        int lane = firstLaneWaitingFor(lanes, commit.sha);
        // No child above claimed this commit, so it starts a line of its own.
        if (lane < 0)
            lane = takeFreeLane(lanes, commit.sha);
        result.nodes.push_back({commit.sha, row, lane});
        // Several children may have waited for this commit: the lowest lane carries on.
        for (size_t other = size_t(lane) + 1; other < lanes.size(); ++other)
            if (lanes[other] && *lanes[other] == commit.sha)
                lanes[other].reset();
        bool keptLane = false;
        // The first listed parent inherits this lane; a further one opens a lane only if none
        // waits for it yet. With M(A, B), A(C), B(C), C, M sits in lane 0 and B in lane 1; both
        // lanes then wait for C, which takes lane 0 and frees lane 1, so laneCount is 2.
        for (const QString &parent : commit.parents) {
            if (!rows.contains(parent))
                continue;
            if (!keptLane) {
                lanes[size_t(lane)] = parent;
                keptLane = true;
            } else if (firstLaneWaitingFor(lanes, parent) < 0) {
                takeFreeLane(lanes, parent);
            }
            links.push_back({row, lane, parent});
        }
        if (!keptLane)
            lanes[size_t(lane)].reset();
        result.laneCount = std::max(result.laneCount, int(lanes.size()));
    }

    QHash<QString, int> laneOf;
    laneOf.reserve(commits.size());
    for (const Node &node : result.nodes)
        laneOf.insert(node.sha, node.lane);
    result.edges.reserve(links.size());
    // Both lookups succeed, since links were stored only for parents found in rows.
    for (const Link &link : links)
        result.edges.push_back({link.row, link.lane, rows.value(link.parent), laneOf.value(link.parent)});
    return result;
}
