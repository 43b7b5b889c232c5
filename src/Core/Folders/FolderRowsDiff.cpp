#include "Core/Folders/FolderRowsDiff.h"

#include <QHash>

#include <vector>

namespace {

// Appends `row` to the runs, extending the last run when it follows on.
void appendToRuns(QList<FolderRowsDiff::Run> &runs, qsizetype row)
{
    if (!runs.isEmpty() && runs.last().row + runs.last().count == row)
        ++runs.last().count;
    else
        runs.append(FolderRowsDiff::Run{row, 1});
}

} // namespace

FolderRowsDiff FolderRowsDiff::between(const QList<Row> &rows, QList<FileTreeEntry> &listing)
{
    QHash<QString, qsizetype> oldRowOf;
    oldRowOf.reserve(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row)
        oldRowOf.insert(rows[row].id, row);

    // A row is kept when it is still listed as the same sort of item and keeps its order with
    // the rows kept before it; the listing's order decides, so ties of the sort cannot mix up
    // the rows.
    std::vector<bool> kept(size_t(rows.size()), false);
    std::vector<bool> isNew(size_t(listing.size()), true);
    QList<qsizetype> changes;
    qsizetype lastKept = -1;
    for (qsizetype index = 0; index < listing.size(); ++index) {
        FileTreeEntry &entry = listing[index];
        const auto found = oldRowOf.constFind(entry.id());
        if (found == oldRowOf.constEnd() || *found <= lastKept)
            continue;
        const Row &old = rows[*found];
        if (old.isDirectory != entry.isDirectory)
            continue;
        lastKept = *found;
        kept[size_t(*found)] = true;
        isNew[size_t(index)] = false;
        if (entry.kind == FileKind::unknown)
            entry.kind = old.kind;
        if (entry.kind != old.kind)
            changes.append(index);
    }

    FolderRowsDiff diff;
    diff.changes = std::move(changes);
    // Removed from the last row up, so a run's numbering holds when it is removed.
    QList<Run> removals;
    for (qsizetype row = rows.size() - 1; row >= 0; --row)
        if (!kept[size_t(row)]) {
            if (!removals.isEmpty() && removals.last().row == row + 1) {
                --removals.last().row;
                ++removals.last().count;
            } else {
                removals.append(Run{row, 1});
            }
        }
    diff.removals = std::move(removals);
    for (qsizetype index = 0; index < listing.size(); ++index)
        if (isNew[size_t(index)])
            appendToRuns(diff.insertions, index);
    return diff;
}

QList<FolderRowsDiff::Row> FolderRowsDiff::rowsOf(const QList<FileTreeEntry> &entries)
{
    QList<Row> rows;
    rows.reserve(entries.size());
    for (const FileTreeEntry &entry : entries)
        rows.append(Row{entry.id(), entry.isDirectory, entry.kind});
    return rows;
}
