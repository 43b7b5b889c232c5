/*
 * Converts between a dock side and its name; when naming, whatever is not right becomes "left".
 */
#include "Core/Plugins/PanelSide.h"

std::optional<PanelSide> panelSideNamed(const QString &name)
{
    if (name == u"left")
        return PanelSide::left;
    if (name == u"right")
        return PanelSide::right;
    return std::nullopt;
}

QString panelSideName(PanelSide side)
{
    return side == PanelSide::right ? u"right"_qs : u"left"_qs;
}
