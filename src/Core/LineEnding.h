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

// In the order of the line-ending menus.
inline constexpr std::array<LineEnding, 3> allLineEndings{LineEnding::lf, LineEnding::crlf, LineEnding::cr};

// The stored form ("lf", "crlf", "cr"), which is also the identifier. Saved sessions hold it, so
// it never changes.
QString rawValue(LineEnding lineEnding);

// The convention whose stored form is exactly `rawValue` (case-sensitive), or none.
std::optional<LineEnding> lineEnding(QStringView rawValue);

// The characters that end a line on disk.
QStringView separator(LineEnding lineEnding);
