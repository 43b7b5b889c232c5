#pragma once

#include <QString>

#include <JavaScriptCore/JSBase.h>

#include <array>
#include <optional>

// Reads the values of a script object the way preview documents are read: only property and
// element reads, each with an exception out-parameter so that a throwing getter or Proxy trap
// reads as an absent value, and the conversions of the script engine written out. It bounds
// what one document may cost, since it runs on the main thread: each array gives at most
// `maxArrayElements`, the whole document at most `maxValues` reads and `maxTextUnits` UTF-16
// units of text; whatever lies beyond reads as absent.
class PreviewScriptReader {
public:
    // The keys preview documents use; their script strings are made once per process.
    enum class Key {
        type, source, level, spans, text, language, children, items, ordered, start, checked,
        headers, rows, width, height, shapes, label, bold, italic, code, strike, link, x, y,
        radius, fill, stroke, strokeWidth, dashed, points, arrowStart, arrowEnd, closed, size,
        align, baseline, mono, ink, length,
    };

    static constexpr int maxArrayElements = 100'000;
    static constexpr qint64 maxValues = 1'000'000;
    static constexpr qint64 maxTextUnits = qint64(64) * 1024 * 1024;

    // An array and how many of its elements are read.
    struct Array {
        JSObjectRef object = nullptr;
        int count = 0;
    };

    explicit PreviewScriptReader(JSContextRef context);

    // `value` when it is an object, else null. Every read below is one call into the engine,
    // and each call takes and releases the engine's lock: an object is checked once, and its
    // properties are read without checking it again.
    JSObjectRef object(JSValueRef value) const;
    // The property `key` of `object`; null for a null object, when the read threw or when the
    // document's reads are used up.
    JSValueRef property(JSObjectRef object, Key key);
    JSValueRef element(const Array &array, int index);

    // Whether the document's reads are used up: every later read is absent, so a walk can stop.
    bool exhausted() const { return m_valuesLeft <= 0; }

    // Elements 0 ..< n of a value the engine reports as an array, n being its "length" read as
    // an integer, at most `maxArrayElements`; no elements for anything else.
    Array array(JSValueRef value);
    // A number value (not a numeric string) by ECMAScript ToInt32.
    std::optional<int> integer(JSValueRef value) const;
    // A number value that is neither NaN nor infinite.
    std::optional<double> finiteNumber(JSValueRef value) const;
    // ECMAScript ToBoolean: an absent value is false, the string "false" true.
    bool flag(JSValueRef value) const;
    // A boolean value only.
    std::optional<bool> strictFlag(JSValueRef value) const;
    // A string value only, copied as UTF-16 (lone surrogates kept).
    std::optional<QString> text(JSValueRef value);

    // ECMAScript ToInt32 of a number: the fraction dropped toward zero, wrapped to 32 bits.
    static int toInt32(double number);

private:
    // Whether `value` is certainly undefined or null (absent), told without calling the engine.
    bool isAbsent(JSValueRef value) const { return !value || value == m_undefined || value == m_null; }

    JSContextRef m_context;
    // The keys as script values of this context: the engine turns a string value into its
    // property name once, where a key given as an engine string is looked up on every read.
    // On the stack with the reader, where the collector sees them.
    std::array<JSValueRef, size_t(Key::length) + 1> m_keys{};
    // Most keys of a document are absent and read as undefined, and most flags given are true.
    // The engine hands undefined, null, true and false out as the same reference each time, so
    // comparing with these saves a call (and the engine's lock) for the commonest readings;
    // where a reference is made per value, the comparison fails and the engine is asked as for
    // any other value.
    JSValueRef m_undefined;
    JSValueRef m_null;
    JSValueRef m_true;
    JSValueRef m_false;
    qint64 m_valuesLeft = maxValues;
    qint64 m_textUnitsLeft = maxTextUnits;
};
