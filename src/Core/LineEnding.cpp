/*
 * Maps line endings to their stored names and to the characters written on disk. Reading a name
 * back compares it with rawValue() for each convention, so the spellings are kept in one place.
 */
#include "Core/LineEnding.h"

QString rawValue(LineEnding lineEnding)
{
    switch (lineEnding) {
    case LineEnding::lf:
        return QStringLiteral("lf");
    case LineEnding::crlf:
        return QStringLiteral("crlf");
    case LineEnding::cr:
        return QStringLiteral("cr");
    }
    // A value outside the enumeration is undefined behaviour here, not an empty result.
    Q_UNREACHABLE();
    return {};
}

std::optional<LineEnding> lineEnding(QStringView rawValue)
{
    for (LineEnding candidate : allLineEndings) {
        // The "::" is needed because the parameter hides the function of the same name.
        if (rawValue == ::rawValue(candidate))
            return candidate;
    }
    return std::nullopt;
}

QStringView separator(LineEnding lineEnding)
{
    switch (lineEnding) {
    case LineEnding::lf:
        return u"\n";
    case LineEnding::crlf:
        return u"\r\n";
    case LineEnding::cr:
        return u"\r";
    }
    Q_UNREACHABLE();
    return {};
}
