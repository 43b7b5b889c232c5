#pragma once

#include <QByteArray>

// A number read from JSON5, kept as written rather than as a double, so that a file read and
// written again says the very same number: an integer beyond 2^53, or a fraction with more digits
// than a double holds, comes back digit for digit.
struct Json5Number {
    enum class Form {
        // `text` is the number in JSON's own spelling: the digits as written, with a leading
        // "+" dropped, a bare "." completed to "0." and a trailing one removed, and a
        // hexadecimal number within 64 bits turned into its decimal digits.
        json,
        // The values JSON has no spelling for; `text` is empty.
        infinity,
        negativeInfinity,
        notANumber,
        // A hexadecimal integer too wide for 64 bits; `text` is its spelling as written.
        wideHexadecimal,
    };

    Form form = Form::json;
    QByteArray text;

    friend bool operator==(const Json5Number &, const Json5Number &) = default;
};
