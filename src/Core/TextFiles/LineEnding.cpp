/*
 * Ties each line-ending convention to its stored name and to the characters it has on disk, and
 * finds the convention again from the name.
 */
#include "Core/TextFiles/LineEnding.h"

namespace LineEndings {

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
    Q_UNREACHABLE();
    return {};
}

std::optional<LineEnding> fromRawValue(QStringView raw)
{
    // Searches by rawValue() itself, so both directions agree; "CRLF" or an empty text matches no
    // candidate.
    for (LineEnding candidate : allCases) {
        if (raw == rawValue(candidate))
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

} // namespace LineEndings
