#pragma once

#include "Core/Plugins/PanelTint.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>

// The text styles, colours and limits every part of a plug-in panel draws with.
namespace PanelStyle {

// Text a plug-in gives for one line is cut to this many characters before it is measured:
// eliding a megabyte would cost the frame.
inline constexpr qsizetype mostLineCharacters = 2'000;
// Text that wraps is cut to this many.
inline constexpr qsizetype mostWrappedCharacters = 20'000;

// The styles by the size of the panel's base font: body text, the header's and headings'
// captions, and the smaller caption of details and badges.
QFont callout(const QFont &base);
QFont caption(const QFont &base, bool semibold = false);
QFont caption2(const QFont &base);
// Badges: caption 2, fixed-width and semibold.
QFont badge(const QFont &base);

// The colour of a tint in the palette's theme; no tint and `neutral` are the secondary text.
QColor tint(std::optional<PanelTint> tint, const QPalette &palette);

// `text` cut to `most` characters, "…" in place of the rest.
QString clipped(const QString &text, qsizetype most = mostLineCharacters);

} // namespace PanelStyle
