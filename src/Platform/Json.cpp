#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>
#include <cmath>

namespace {

class Writer {
public:
    Writer(bool pretty, Json::Slashes slashes)
        : m_pretty(pretty)
        , m_escapeSlashes(slashes == Json::Slashes::escaped)
    {
    }

    QByteArray take() { return std::move(m_out); }

    void value(const QJsonValue &value, int depth)
    {
        switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            m_out += "null";
            break;
        case QJsonValue::Bool:
            m_out += value.toBool() ? "true" : "false";
            break;
        case QJsonValue::Double:
            number(value);
            break;
        case QJsonValue::String:
            string(value.toString());
            break;
        case QJsonValue::Array:
            array(value.toArray(), depth);
            break;
        case QJsonValue::Object:
            object(value.toObject(), depth);
            break;
        }
    }

private:
    void array(const QJsonArray &array, int depth)
    {
        open('[');
        for (qsizetype index = 0; index < array.size(); ++index) {
            separate(index, depth);
            value(array.at(index), depth + 1);
        }
        close(']', depth);
    }

    // QJsonObject iterates in key order (by UTF-16 code units), which is what makes the
    // output's keys sorted.
    void object(const QJsonObject &object, int depth)
    {
        open('{');
        qsizetype index = 0;
        for (auto member = object.begin(); member != object.end(); ++member, ++index) {
            separate(index, depth);
            string(member.key());
            m_out += m_pretty ? " : " : ":";
            value(member.value(), depth + 1);
        }
        close('}', depth);
    }

    void open(char bracket)
    {
        m_out += bracket;
        if (m_pretty)
            m_out += '\n';
    }

    void separate(qsizetype index, int depth)
    {
        if (index > 0)
            m_out += m_pretty ? ",\n" : ",";
        indent(depth + 1);
    }

    // An empty container keeps its blank line, as the platform's pretty printer wrote it.
    void close(char bracket, int depth)
    {
        if (m_pretty) {
            m_out += '\n';
            indent(depth);
        }
        m_out += bracket;
    }

    void indent(int depth)
    {
        if (m_pretty)
            m_out.append(2 * depth, ' ');
    }

    void number(const QJsonValue &value)
    {
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            m_out += "null"; // JSON has no spelling for these
            return;
        }
        // A whole number within 64 bits is read out exactly (it may be stored as an integer
        // beyond a double's precision) and written without a fraction.
        const qint64 whole = value.toInteger(0);
        if (whole == value.toInteger(1)) {
            m_out += QByteArray::number(whole);
            return;
        }
        char digits[32];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
        m_out.append(digits, written.ptr - digits);
    }

    // A surrogate without its partner has no UTF-8 spelling; it is written as its \u escape,
    // which reads back as the same unit, so no text changes on its way through a file.
    void string(const QString &text)
    {
        m_out += '"';
        const qsizetype n = text.size();
        qsizetype runStart = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t unit = text.at(i).unicode();
            if (!QChar::isSurrogate(unit))
                continue;
            if (QChar::isHighSurrogate(unit) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            wellFormed(QStringView(text).sliced(runStart, i - runStart));
            unicodeEscape(unit);
            runStart = i + 1;
        }
        wellFormed(QStringView(text).sliced(runStart));
        m_out += '"';
    }

    // A run of text whose surrogates are all paired, as UTF-8 with JSON's escapes.
    void wellFormed(QStringView text)
    {
        for (const char byte : text.toUtf8()) {
            const auto code = static_cast<unsigned char>(byte);
            switch (byte) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            case '/': m_out += m_escapeSlashes ? "\\/" : "/"; break;
            default:
                if (code < 0x20)
                    unicodeEscape(code);
                else
                    m_out += byte;
            }
        }
    }

    void unicodeEscape(char16_t unit)
    {
        static constexpr char hex[] = "0123456789abcdef";
        m_out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            m_out += hex[(unit >> shift) & 0xf];
    }

    const bool m_pretty;
    const bool m_escapeSlashes;
    QByteArray m_out;
};

QByteArray write(const QJsonValue &value, bool pretty, Json::Slashes slashes)
{
    Writer writer(pretty, slashes);
    writer.value(value, 0);
    return writer.take();
}

} // namespace

namespace Json {

QByteArray writePretty(const QJsonValue &value, Slashes slashes)
{
    return write(value, true, slashes) + '\n';
}

QByteArray writeCompact(const QJsonValue &value, Slashes slashes)
{
    return write(value, false, slashes);
}

std::expected<QJsonValue, JsonError> parse(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(JsonError{
            QStringLiteral("The data couldn’t be read because it isn’t valid JSON (%1 at byte %2).")
                .arg(error.errorString())
                .arg(error.offset),
            error.offset});
    if (document.isObject())
        return document.object();
    return document.array();
}

std::expected<QJsonObject, JsonError> parseObject(const QByteArray &data)
{
    auto value = parse(data);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isObject())
        return std::unexpected(JsonError{
            QStringLiteral("The data couldn’t be read because it isn’t a JSON object."), -1});
    return value->toObject();
}

} // namespace Json
