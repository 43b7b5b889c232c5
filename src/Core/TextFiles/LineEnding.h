#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The three line-ending conventions a text file may use on disk. Inside the editor every break
// is "\n"; the convention lives beside the text and is applied again only when it is written.
enum class LineEnding {
    lf,
    crlf,
    cr,
};

namespace LineEndings {

// In the order of the line-ending menus.
inline constexpr std::array<LineEnding, 3> allCases = {LineEnding::lf, LineEnding::crlf, LineEnding::cr};

// "lf", "crlf", "cr": the stored form and the identity. Saved sessions hold it, so it never
// changes.
QString rawValue(LineEnding lineEnding);

// Exact and case-sensitive: any other text names no convention.
std::optional<LineEnding> fromRawValue(QStringView raw);

// The characters that end a line on disk.
QStringView separator(LineEnding lineEnding);

} // namespace LineEndings
