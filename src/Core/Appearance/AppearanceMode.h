#pragma once

#include <QString>

#include <array>
#include <optional>

// The application's light/dark choice. Stored in the preferences by its raw value.
enum class AppearanceMode {
    system, // follow the desktop
    light,
    dark,
};

namespace AppearanceModes {

inline constexpr std::array<AppearanceMode, 3> allCases = {
    AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark};

// "system", "light", "dark"; also the mode's identity.
QString rawValue(AppearanceMode mode);

// Exact and case-sensitive: any other text names no mode.
std::optional<AppearanceMode> fromRawValue(const QString &raw);

} // namespace AppearanceModes
