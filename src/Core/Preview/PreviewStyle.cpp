/*
 * Turns a style's theme and body size into the fonts and colours to draw with. Each method works
 * from the style's fields alone and changes none of them, so results follow the theme as it stands
 * at the call. Translucent inks are the foreground, white or black with a replaced alpha, while
 * the inset tint is computed channel by channel.
 */
#include "Core/Preview/PreviewStyle.h"

#include <QFontDatabase>

#include <algorithm>
#include <array>

QFont PreviewStyle::heading(int level) const
{
    static constexpr std::array<qreal, 6> scales = {1.9, 1.55, 1.3, 1.15, 1.0, 0.92};
    // Keeps the table index within 0 to 5: level 0 reads the first scale, level 9 the last.
    const int clamped = std::clamp(level, 1, 6);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(bodySize * scales[size_t(clamped - 1)]);
    font.setWeight(clamped <= 2 ? QFont::Bold : QFont::DemiBold);
    return font;
}

namespace {

QColor previewStyleWithAlpha(QColor colour, qreal alpha)
{
    // Replaces the alpha the colour had rather than multiplying it.
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

QColor PreviewStyle::color(const PreviewInk &ink) const
{
    using Kind = PreviewInk::Kind;
    switch (ink.kind) {
    case Kind::rgb:
        // The mask drops whatever the ink holds above its low 24 bits, so 0x00123456 gives
        // 0xFF123456.
        return QColor::fromRgb(QRgb(0xFF000000u | (ink.rgb & 0xFFFFFFu)));
    case Kind::none:
        return QColor(Qt::transparent);
    case Kind::foreground:
        return theme.foreground;
    case Kind::secondary:
        return previewStyleWithAlpha(theme.foreground, 0.66);
    case Kind::surface:
        return theme.isDark ? previewStyleWithAlpha(Qt::white, 0.06) : previewStyleWithAlpha(Qt::black, 0.045);
    case Kind::background:
        return theme.background;
    case Kind::border:
        return previewStyleWithAlpha(theme.foreground, 0.22);
    case Kind::accent:
        return theme.color(TokenKind::keyword);
    case Kind::positive:
        return theme.color(TokenKind::string);
    case Kind::negative:
        return theme.color(TokenKind::number);
    case Kind::warning:
        return theme.color(TokenKind::comment);
    }
    return theme.foreground;
}

QColor PreviewStyle::insetOverPage() const
{
    const QColor page = theme.background.toRgb();
    const qreal fraction = theme.isDark ? 0.06 : 0.045;
    const qreal toward = theme.isDark ? 1.0 : 0.0;
    // A dark page's channel of 0.1 becomes 0.1 + 0.9 * 0.06 = 0.154; a light page's 1.0 becomes
    // 0.955.
    const auto blend = [&](float channel) { return channel + (toward - channel) * fraction; };
    return QColor::fromRgbF(float(blend(page.redF())), float(blend(page.greenF())), float(blend(page.blueF())),
                            page.alphaF());
}
