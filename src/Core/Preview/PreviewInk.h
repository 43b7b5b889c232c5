#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A colour in a figure: an explicit 0xRRGGBB colour, or a name that follows the current theme
// so that a figure stays legible in light and dark themes.
struct PreviewInk {
    enum class Kind {
        rgb,
        none, // nothing is painted
        foreground,
        secondary,
        surface,
        background,
        border,
        accent,
        positive,
        negative,
        warning,
    };

    Kind kind = Kind::none;
    // Red in the high byte of the low 24 bits; 0 for the named inks.
    quint32 rgb = 0;

    static PreviewInk named(Kind kind) { return PreviewInk{kind, 0}; }
    static PreviewInk fromRgb(quint32 value) { return PreviewInk{Kind::rgb, value & 0xFFFFFF}; }

    // One of the ten names, exactly and case-sensitively, or "#" and six hexadecimal digits of
    // either case; nothing for any other text.
    static std::optional<PreviewInk> fromRawValue(QStringView raw);

    friend bool operator==(const PreviewInk &, const PreviewInk &) = default;
};
