#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How a window arranges its editor panes. Sessions store it by its raw value.
enum class SplitLayout {
    single,
    twoColumns,
    threeColumns,
    twoRows, // one pane above the other
    grid,    // two by two
};

namespace SplitLayouts {

inline constexpr std::array<SplitLayout, 5> allCases = {
    SplitLayout::single, SplitLayout::twoColumns, SplitLayout::threeColumns, SplitLayout::twoRows,
    SplitLayout::grid};

// "single", "twoColumns", "threeColumns", "twoRows", "grid": the stored form and the identity.
QString rawValue(SplitLayout layout);

// Exact and case-sensitive: any other text names no layout, so stored data holding it fails to
// decode.
std::optional<SplitLayout> fromRawValue(QStringView raw);

// How many panes the layout shows.
qint64 paneCount(SplitLayout layout);

// The layout one split step leads to: a pane more where the arrangement allows, else the grid;
// none from the grid, which cannot split further.
std::optional<SplitLayout> nextSplit(SplitLayout layout);

} // namespace SplitLayouts
