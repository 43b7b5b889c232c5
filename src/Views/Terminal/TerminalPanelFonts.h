#pragma once

#include <QFont>

// The terminal panel's small texts, sized against the desktop's own text: the panel was drawn
// with 13-point body text, so its 10-, 11- and 12-point labels keep those proportions to
// whatever size the desktop reads at.
namespace TerminalPanelFonts {

inline constexpr double designBodyPoints = 13;

// `base` at `points` of the 13-point design, in `weight`.
QFont font(const QFont &base, double points, QFont::Weight weight = QFont::Normal);

} // namespace TerminalPanelFonts
