/*
 * Converts between tints and their names through one shared table, searched in either direction.
 */
#include "Core/Plugins/PanelTint.h"

#include <array>
#include <utility>

namespace {

// A new tint needs a row here and a larger array size; without its row it can be neither parsed
// nor named.
constexpr std::array<std::pair<PanelTint, const char16_t *>, 5> tintNames{{
    {PanelTint::neutral, u"neutral"},
    {PanelTint::positive, u"positive"},
    {PanelTint::warning, u"warning"},
    {PanelTint::negative, u"negative"},
    {PanelTint::info, u"info"},
}};

} // namespace

std::optional<PanelTint> panelTintNamed(const QString &name)
{
    for (const auto &[tint, tintName] : tintNames)
        if (name == QStringView(tintName))
            return tint;
    return std::nullopt;
}

QString panelTintName(PanelTint tint)
{
    for (const auto &[known, tintName] : tintNames)
        if (known == tint)
            return QString::fromUtf16(tintName);
    // A value without a row gives a null string.
    return {};
}
