#pragma once

#include "Core/Preview/PreviewScriptSnapshot.h"

#include <QString>

#include <optional>

// Reads the values of a preview document the way preview documents are read, from the readings
// a snapshot took in the engine: property and element reads only (a throwing getter or Proxy
// trap read as an absent value), and the conversions of the script engine written out. What
// one document may cost is bounded, since it is read on the main thread: each array gives at
// most `maxArrayElements`, the whole document at most `maxValues` reads and `maxTextUnits`
// UTF-16 units of text; whatever lies beyond reads as absent.
class PreviewScriptReader {
public:
    // The keys preview documents use.
    enum class Key {
        type, source, level, spans, text, language, children, items, ordered, start, checked,
        headers, rows, width, height, shapes, label, bold, italic, code, strike, link, x, y,
        radius, fill, stroke, strokeWidth, dashed, points, arrowStart, arrowEnd, closed, size,
        align, baseline, mono, ink, length,
    };

    static constexpr int maxArrayElements = 100'000;
    static constexpr qint64 maxValues = 1'000'000;
    static constexpr qint64 maxTextUnits = qint64(64) * 1024 * 1024;

    // A value read; null when absent.
    using Value = const PreviewScriptSnapshot::Value *;

    // An array: `length` elements by its "length" (at most `maxArrayElements`), of which the
    // first `count` were read before the document's reads were used up.
    struct Array {
        Value value = nullptr;
        int length = 0;
        int count = 0;
    };

    explicit PreviewScriptReader(const PreviewScriptSnapshot &snapshot);

    // The key's name in script.
    static QString keyName(Key key);

    // `value` when it is an object, else null.
    Value object(Value value) const;
    // The property `key` of `object`; null for a null object, or when it was not read.
    Value property(Value object, Key key) const;
    Value element(const Array &array, int index) const;

    // A value the engine reports as an array, with its elements 0 ..< n, n being its "length"
    // read as an integer, at most `maxArrayElements`; no elements for anything else.
    Array array(Value value) const;
    // A number value (not a numeric string) by ECMAScript ToInt32.
    std::optional<int> integer(Value value) const;
    // A number value that is neither NaN nor infinite.
    std::optional<double> finiteNumber(Value value) const;
    // ECMAScript ToBoolean: an absent value is false, the string "false" true.
    bool flag(Value value) const;
    // A boolean value only.
    std::optional<bool> strictFlag(Value value) const;
    // A string value only, as UTF-16 (lone surrogates kept).
    std::optional<QString> text(Value value) const;

    // ECMAScript ToInt32 of a number: the fraction dropped toward zero, wrapped to 32 bits.
    static int toInt32(double number);

private:
    const PreviewScriptSnapshot &m_snapshot;
};
