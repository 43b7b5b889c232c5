/*
 * Turns JSON5 text into a value and a value into plain JSON. Reading first checks that the bytes
 * are UTF-8 and only then starts the reader, so the reader meets well-formed text. Writing walks
 * the value recursively while keeping the path to the current element, and the first number JSON
 * cannot hold ends the walk with an error that names that path.
 */
#include "Platform/Json5.h"

#include "Platform/Json5Reader.h"
#include "Platform/JsonWriter.h"

#include <QStringList>

#include <cstring>
#include <optional>

namespace {

// Where the first byte lies that does not belong to well-formed UTF-8 (overlong forms, encoded
// surrogates and code points past U+10FFFF included), or -1.
qsizetype firstInvalidUtf8(QByteArrayView data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    const qsizetype n = data.size();
    // `i` stands at the start of a character each time round, with everything before it valid. A
    // bad sequence is therefore reported at its lead byte, even when a later byte is the wrong
    // one.
    for (qsizetype i = 0; i < n;) {
        // Eight ASCII bytes at a time, the usual case.
        if (quint64 eight; i + 8 <= n && (std::memcpy(&eight, bytes + i, 8), (eight & 0x8080808080808080ull) == 0)) {
            // None of the eight bytes has its top bit set. The copy by `memcpy` lets the word
            // start at any address.
            i += 8;
            continue;
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int following = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the byte after the lead
        // C0 and C1 could only begin overlong forms of ASCII, so they fall to the last branch with
        // stray continuation bytes and F5 upwards.
        if (lead >= 0xc2 && lead <= 0xdf) {
            following = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            following = 2;
            // After E0, a byte below A0 would spell a code point under U+0800, which fits two
            // bytes; after ED, one above 9F would spell a surrogate, so ED A0 80 is refused.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            following = 3;
            // F0 needs at least 90 to reach U+10000, and F4 8F BF BF is U+10FFFF, the last code
            // point.
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            return i;
        }
        // The length test comes first so that no byte past the end is read: a three-byte lead at n
        // - 2 has i + 2 equal to n and is refused.
        if (i + following >= n || bytes[i + 1] < low || bytes[i + 1] > high)
            return i;
        for (int k = 2; k <= following; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf)
                return i;
        i += following + 1;
    }
    return -1;
}

QString describe(const Json5Number &number)
{
    switch (number.form) {
    case Json5Number::Form::infinity: return QStringLiteral("Infinity");
    case Json5Number::Form::negativeInfinity: return QStringLiteral("-Infinity");
    case Json5Number::Form::notANumber: return QStringLiteral("NaN");
    case Json5Number::Form::wideHexadecimal:
        return QStringLiteral("%1, an integer too wide to write exactly").arg(QString::fromLatin1(number.text));
    case Json5Number::Form::json: break;
    }
    return QString::fromLatin1(number.text);
}

// Serves one value: after an error, the path and the half-written JSON stay as they were at the
// failure.
class Writer {
public:
    std::optional<Json5Error> write(const Json5Value &value)
    {
        switch (value.type()) {
        case Json5Value::Type::null: m_json.null(); break;
        case Json5Value::Type::boolean: m_json.boolean(*value.boolean()); break;
        case Json5Value::Type::string: m_json.string(*value.string()); break;
        case Json5Value::Type::number: return number(*value.number());
        case Json5Value::Type::array: return array(*value.array());
        case Json5Value::Type::object: return object(*value.object());
        }
        return std::nullopt;
    }

    QByteArray take() { return m_json.take() + '\n'; }

private:
    std::optional<Json5Error> number(const Json5Number &number)
    {
        if (number.form != Json5Number::Form::json) {
            // For {"a": [1, Infinity]} the path is “a › 1”, array indexes counting from zero; a
            // number at the top level has no path and the message leaves the place out.
            const QString where = m_path.isEmpty()
                ? QString()
                : QStringLiteral(" at “%1”").arg(m_path.join(QStringLiteral(" › ")));
            return Json5Error{QStringLiteral("The value%1 is %2, which JSON can’t hold.").arg(where, describe(number))};
        }
        m_json.number(number.text);
        return std::nullopt;
    }

    std::optional<Json5Error> array(const Json5Value::Array &elements)
    {
        m_json.beginArray();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            m_path.append(QString::number(i));
            if (auto error = write(elements[i]))
                return error;
            // Each append is undone once its element is written, so the path is back to the
            // container's own before the next one.
            m_path.removeLast();
        }
        m_json.endArray();
        return std::nullopt;
    }

    std::optional<Json5Error> object(const Json5Value::Object &members)
    {
        m_json.beginObject();
        for (const Json5Value::Member &member : members) {
            m_json.key(member.key);
            m_path.append(member.key);
            if (auto error = write(member.value))
                return error;
            m_path.removeLast();
        }
        m_json.endObject();
        return std::nullopt;
    }

    JsonWriter m_json{JsonWriter::Layout::pretty, false};
    QStringList m_path;
};

} // namespace

namespace Json5 {

std::expected<Json5Value, Json5Error> parse(QByteArrayView data)
{
    if (const qsizetype bad = firstInvalidUtf8(data); bad >= 0)
        return std::unexpected(Json5Reader::errorAt(data, bad, QStringLiteral("the text isn’t UTF-8")));
    return Json5Reader(data).document();
}

std::expected<QByteArray, Json5Error> writePretty(const Json5Value &value)
{
    Writer writer;
    // On failure the partly written text goes away with `writer`, so a caller gets the whole
    // document or an error.
    if (auto error = writer.write(value))
        return std::unexpected(*error);
    return writer.take();
}

} // namespace Json5
