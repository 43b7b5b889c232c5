#pragma once

#include "Core/Plugins/PanelTint.h"
#include "Core/Plugins/PanelTreeItem.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The folder tree a "tree" block's flat "/"-paths stand for: the folders their paths pass
// through, folders before files at every level, siblings in the file manager's order (numbers
// by value, letter case aside, the system's locale), each folder followed by what it holds.
namespace PanelTreeRows {

// Paths of more components than this are left out: sorting and indenting them costs the
// square of their depth, and no folder tree a person reads is that deep.
inline constexpr qsizetype mostComponents = 256;

struct Row {
    // The row's path; also what identifies it.
    QString path;
    // The last component.
    QString name;
    // Separators in the path.
    int depth = 0;
    bool isFolder = false;
    std::optional<QString> badge;
    std::optional<PanelTint> badgeTint;

    friend bool operator==(const Row &, const Row &) = default;
};

// Every entry in order, collapsed folders' contents included.
std::vector<Row> ordered(const QList<PanelTreeItem> &items);
// The rows that show: `ordered` without what lies inside a folder of `collapsed`.
std::vector<Row> visible(const std::vector<Row> &ordered, const QSet<QString> &collapsed);

} // namespace PanelTreeRows
