/*
 * Converts preview modes to their stored text and back. fromRawValue() tries the modes in allCases
 * against rawValue(), so a mode absent from that array could be written but not read.
 */
#include "Core/Panes/PreviewMode.h"

namespace PreviewModes {

QString rawValue(PreviewMode mode)
{
    switch (mode) {
    case PreviewMode::source: return QStringLiteral("source");
    case PreviewMode::preview: return QStringLiteral("preview");
    case PreviewMode::sideBySide: return QStringLiteral("sideBySide");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<PreviewMode> fromRawValue(QStringView raw)
{
    for (PreviewMode mode : allCases)
        if (raw == rawValue(mode))
            return mode;
    return std::nullopt;
}

} // namespace PreviewModes
