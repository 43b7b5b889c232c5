#pragma once

#include "Core/Appearance/Theme.h"
#include "Core/Preview/PreviewInk.h"

#include <QColor>
#include <QFont>
#include <QUrl>

// What a renderer of preview blocks draws with. Not compared: a view derives what it needs to
// decide on drawing again.
struct PreviewStyle {
    Theme theme;
    // Point size of body text; headings, lists, tables and inline code derive theirs from it.
    qreal bodySize = 13;
    QFont codeFont;
    // The folder relative links resolve against; empty when the document has no location.
    QUrl baseUrl;

    // The font of a heading, shared by every renderer: the system font at the body size scaled
    // by 1.9, 1.55, 1.3, 1.15, 1.0 or 0.92 for levels 1 to 6, bold for levels 1 and 2 and
    // demibold deeper. Levels outside 1 to 6 count as the nearer end.
    QFont heading(int level) const;

    // The colour of an ink in this style's theme, the same in every renderer: an explicit colour
    // opaque; `none` clear; secondary and border the foreground at 66 % and 22 %; surface white
    // at 6 % in a dark theme or black at 4.5 % in a light one; accent, positive, negative and
    // warning the keyword, string, number and comment colours, else the foreground.
    QColor color(const PreviewInk &ink) const;

    // The opaque tint of something set into the page, such as a copy button: the background
    // blended 6 % toward white in a dark theme or 4.5 % toward black in a light one.
    QColor insetOverPage() const;
};
