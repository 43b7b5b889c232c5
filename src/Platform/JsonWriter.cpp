#include "Platform/JsonWriter.h"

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
void JsonWriter::wellFormed(QStringView text)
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

void JsonWriter::unicodeEscape(char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    m_out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        m_out += hex[(unit >> shift) & 0xf];
}
