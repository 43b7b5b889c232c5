/*
 * Converts an appearance mode to its text and back. Reading tries the modes in allCases, so a new
 * mode must be listed there to be recognised.
 */
#include "Core/Appearance/AppearanceMode.h"

namespace AppearanceModes {

QString rawValue(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system: return QStringLiteral("system");
    case AppearanceMode::light: return QStringLiteral("light");
    case AppearanceMode::dark: return QStringLiteral("dark");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

std::optional<AppearanceMode> fromRawValue(const QString &raw)
{
    for (AppearanceMode mode : allCases)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

} // namespace AppearanceModes
