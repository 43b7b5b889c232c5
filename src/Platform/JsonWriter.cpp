#include "Platform/JsonWriter.h"

#include <array>

namespace {
constexpr char16_t byteOrderMark = 0xFEFF;
}

JsonWriter::JsonWriter(Layout layout, bool escapeSlashes)
    : m_pretty(layout == Layout::pretty)
    , m_escapeSlashes(escapeSlashes)
{
}

void JsonWriter::key(const QString &name)
{
    beginElement();
    quoted(name);
    m_out += m_pretty ? " : " : ":";
    m_afterKey = true;
}

void JsonWriter::string(const QString &text)
{
    beginElement();
    quoted(text);
}

void JsonWriter::number(QByteArrayView json)
{
    scalar(json);
}

void JsonWriter::scalar(QByteArrayView text)
{
    beginElement();
    m_out += text;
}

void JsonWriter::open(char bracket)
{
    beginElement();
    m_out += bracket;
    if (m_pretty)
        m_out += '\n';
    m_counts.push_back(0);
}

void JsonWriter::close(char bracket)
{
    m_counts.pop_back();
    if (m_pretty) {
        m_out += '\n';
        indent(qsizetype(m_counts.size()));
    }
    m_out += bracket;
}

void JsonWriter::beginElement()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_counts.empty())
        return;
    if (m_counts.back()++ > 0)
        m_out += m_pretty ? ",\n" : ",";
    indent(qsizetype(m_counts.size()));
}

void JsonWriter::indent(qsizetype depth)
{
    if (m_pretty)
        m_out.append(2 * depth, ' ');
}

void JsonWriter::quoted(const QString &text)
{
    m_out += '"';
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = units[i];
        // Every surrogate, high or low, is 0xD800–0xDFFF. A byte-order mark is written escaped
        // too: Qt's reader drops one at the start of a string.
        if ((unit & 0xF800) != 0xD800 && unit != byteOrderMark)
            continue;
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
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

// A run of text whose surrogates are all paired, as UTF-8 with JSON's escapes. Bytes that need
// no escape go out in runs: a tool's answer can be megabytes of plain text.
void JsonWriter::wellFormed(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    const char *bytes = utf8.constData();
    const qsizetype n = utf8.size();
    m_out.reserve(m_out.size() + n + 2);
    qsizetype runStart = 0;
    // Which bytes JSON escapes: controls, the quote, the backslash, and the slash when asked.
    static constexpr std::array<bool, 256> escapedBytes = [] {
        std::array<bool, 256> table{};
        for (int code = 0; code < 0x20; ++code)
            table[code] = true;
        table['"'] = table['\\'] = true;
        return table;
    }();
    for (qsizetype i = 0; i < n; ++i) {
        const auto code = static_cast<unsigned char>(bytes[i]);
        if (!escapedBytes[code] && (code != '/' || !m_escapeSlashes))
            continue;
        m_out.append(bytes + runStart, i - runStart);
        runStart = i + 1;
        escaped(code);
    }
    m_out.append(bytes + runStart, n - runStart);
}

void JsonWriter::escaped(unsigned char code)
{
    switch (code) {
    case '"': m_out += "\\\""; break;
    case '\\': m_out += "\\\\"; break;
    case '\n': m_out += "\\n"; break;
    case '\r': m_out += "\\r"; break;
    case '\t': m_out += "\\t"; break;
    case '\b': m_out += "\\b"; break;
    case '\f': m_out += "\\f"; break;
    case '/': m_out += "\\/"; break;
    default: unicodeEscape(code);
    }
}

void JsonWriter::unicodeEscape(char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    m_out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        m_out += hex[(unit >> shift) & 0xf];
}
