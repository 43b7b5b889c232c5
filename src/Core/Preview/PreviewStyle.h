#pragma once

#include "Core/Appearance/Theme.h"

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
};
