#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How a pane shows a document that has a preview: its text, the rendered preview, or both
// side by side.
enum class PreviewMode {
    source,
    preview,
    sideBySide,
};

namespace PreviewModes {

inline constexpr std::array<PreviewMode, 3> allCases = {PreviewMode::source, PreviewMode::preview,
                                                       PreviewMode::sideBySide};

// "source", "preview", "sideBySide": the stored form.
QString rawValue(PreviewMode mode);

// Exact and case-sensitive; any other text names no mode.
std::optional<PreviewMode> fromRawValue(QStringView raw);

} // namespace PreviewModes
