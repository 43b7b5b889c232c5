#include "Core/Preview/PreviewStyle.h"

#include <QFontDatabase>

#include <algorithm>
#include <array>

QFont PreviewStyle::heading(int level) const
{
    static constexpr std::array<qreal, 6> scales = {1.9, 1.55, 1.3, 1.15, 1.0, 0.92};
    const int clamped = std::clamp(level, 1, 6);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(bodySize * scales[size_t(clamped - 1)]);
    font.setWeight(clamped <= 2 ? QFont::Bold : QFont::DemiBold);
    return font;
}
