/*
 * Holds the rules of the pane layouts: their stored names, their pane counts and the order in
 * which splitting moves through them. Reading a name searches allCases through rawValue(), so a
 * new layout needs an entry there as well as a case in each switch.
 */
#include "Core/Panes/SplitLayout.h"

namespace SplitLayouts {

QString rawValue(SplitLayout layout)
{
    switch (layout) {
    case SplitLayout::single: return QStringLiteral("single");
    case SplitLayout::twoColumns: return QStringLiteral("twoColumns");
    case SplitLayout::threeColumns: return QStringLiteral("threeColumns");
    case SplitLayout::twoRows: return QStringLiteral("twoRows");
    case SplitLayout::grid: return QStringLiteral("grid");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<SplitLayout> fromRawValue(QStringView raw)
{
    for (SplitLayout layout : allCases)
        if (raw == rawValue(layout))
            return layout;
    return std::nullopt;
}

qint64 paneCount(SplitLayout layout)
{
    switch (layout) {
    case SplitLayout::single: return 1;
    case SplitLayout::twoColumns: return 2;
    case SplitLayout::threeColumns: return 3;
    case SplitLayout::twoRows: return 2;
    case SplitLayout::grid: return 4;
    }
    // The switch covers all five layouts; a value outside them is undefined behaviour, and the
    // return after it is no fallback.
    Q_UNREACHABLE();
    return 1;
}

std::optional<SplitLayout> nextSplit(SplitLayout layout)
{
    switch (layout) {
    case SplitLayout::single: return SplitLayout::twoColumns;
    case SplitLayout::twoColumns: return SplitLayout::threeColumns;
    case SplitLayout::threeColumns: return SplitLayout::grid;
    // Two rows go from two panes straight to four, as there is no layout with three panes in rows.
    case SplitLayout::twoRows: return SplitLayout::grid;
    case SplitLayout::grid: return std::nullopt;
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

} // namespace SplitLayouts
