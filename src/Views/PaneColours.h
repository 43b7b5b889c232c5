#pragma once

#include "Core/Appearance/Theme.h"

#include <QColor>

// The few colours of the editor theme that the panes and tabs around the text are drawn in.
// Cheap to copy and compare, so every tab can hold its own and redraw only when they change.
struct PaneColours {
    QColor background;
    QColor foreground;
    bool isDark = false;

    static PaneColours of(const Theme &theme) { return {theme.background, theme.foreground, theme.isDark}; }

    // `foreground` at `alpha`: the secondary and faint marks.
    QColor foregroundAt(qreal alpha) const
    {
        QColor colour = foreground;
        colour.setAlphaF(alpha);
        return colour;
    }

    // The hairline between panes and under a pane's tabs.
    QColor separator() const { return foregroundAt(isDark ? 0.16 : 0.12); }

    friend bool operator==(const PaneColours &, const PaneColours &) = default;
};
