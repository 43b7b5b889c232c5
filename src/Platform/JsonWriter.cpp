#include "Platform/JsonWriter.h"

#include "Platform/ParallelParts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// For each ASCII character, whether JSON writes it escaped.
using EscapedAscii = std::array<bool, 128>;

// Which ASCII characters JSON writes escaped: controls, the quote, the backslash, and in one
// table the slash.
constexpr EscapedAscii escapesWithout(bool slash)
{
    EscapedAscii table{};
    for (int code = 0; code < 0x20; ++code)
        table[code] = true;
    table['"'] = table['\\'] = true;
    table['/'] = slash;
    return table;
}
constexpr EscapedAscii plainSlash = escapesWithout(false);
constexpr EscapedAscii escapedSlash = escapesWithout(true);

// Whether a word of eight bytes or four UTF-16 units holds nothing JSON escapes (and, of units,
// only ASCII): plain text is tested a word at a time and goes out in runs. Finding a lane below a
// value with the borrow it leaves is exact for whether there is one, whatever the other lanes.
template <typename Lane>
bool plainWord(std::uint64_t word, bool slashes)
{
    constexpr std::uint64_t ones = sizeof(Lane) == 1 ? 0x0101010101010101 : 0x0001000100010001;
    constexpr std::uint64_t highs = ones << (8 * sizeof(Lane) - 1);
    const auto hasBelow = [](std::uint64_t lanes, std::uint64_t value) { return ((lanes - ones * value) & ~lanes & highs) != 0; };
    if (sizeof(Lane) == 2 && (word & (ones * 0xff80)) != 0)
        return false;
    // Of bytes, the first of a byte-order mark's too, which is written escaped.
    return !hasBelow(word, 0x20) && !hasBelow(word ^ (ones * '"'), 1) && !hasBelow(word ^ (ones * '\\'), 1)
           && !(slashes && hasBelow(word ^ (ones * '/'), 1)) && !(sizeof(Lane) == 1 && hasBelow(word ^ (ones * 0xef), 1));
}

// How far from `from` the lanes of `text` need no escape, a word at a time.
template <typename Lane>
qsizetype plainWords(const Lane *text, qsizetype from, qsizetype count, bool slashes)
{
    constexpr qsizetype perWord = 8 / sizeof(Lane);
    std::uint64_t word;
    while (from + perWord <= count) {
        std::memcpy(&word, text + from, sizeof word);
        if (!plainWord<Lane>(word, slashes))
            break;
        from += perWord;
    }
    return from;
}

// The two passes over a text: one counts the bytes it takes, the other writes them.
struct ByteCounter {
    qsizetype size = 0;
    void put(char) { ++size; }
    void put(const char *, qsizetype count) { size += count; }
    void putAscii(const char16_t *, qsizetype count) { size += count; }
};

struct ByteWriter {
    char *at;
    void put(char byte) { *at++ = byte; }
    void put(const char *bytes, qsizetype count)
    {
        std::memcpy(at, bytes, size_t(count));
        at += count;
    }
    void putAscii(const char16_t *units, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i)
            at[i] = char(units[i]);
        at += count;
    }
};

template <typename Sink>
void unicodeEscape(Sink &sink, char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    sink.put("\\u", 2);
    for (int shift = 12; shift >= 0; shift -= 4)
        sink.put(hex[(unit >> shift) & 0xf]);
}

template <typename Sink>
void escapedCharacter(Sink &sink, char16_t code)
{
    switch (code) {
    case '"': sink.put("\\\"", 2); break;
    case '\\': sink.put("\\\\", 2); break;
    case '\n': sink.put("\\n", 2); break;
    case '\r': sink.put("\\r", 2); break;
    case '\t': sink.put("\\t", 2); break;
    case '\b': sink.put("\\b", 2); break;
    case '\f': sink.put("\\f", 2); break;
    case '/': sink.put("\\/", 2); break;
    default: unicodeEscape(sink, code);
    }
}

// Qt's reader drops a U+FEFF that starts a string, so every one is written as its escape.
constexpr char16_t byteOrderMark = 0xFEFF;
constexpr char byteOrderMarkUtf8[] = "\xEF\xBB\xBF";

// The inside of a JSON string: UTF-8 with JSON's escapes, and a surrogate without its partner
// and a byte-order mark as their escapes.
template <typename Sink>
void writeString(Sink &sink, const char16_t *units, qsizetype count, const EscapedAscii &escapes)
{
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype runStart = i;
        i = plainWords(units, i, count, escapes['/']);
        while (i < count && units[i] < 0x80 && !escapes[units[i]])
            ++i;
        sink.putAscii(units + runStart, i - runStart);
        if (i == count)
            break;
        const char16_t unit = units[i];
        if (unit < 0x80) {
            if (escapes[unit])
                escapedCharacter(sink, unit);
            else
                sink.put(char(unit));
        } else if (unit < 0x800) {
            sink.put(char(0xc0 | (unit >> 6)));
            sink.put(char(0x80 | (unit & 0x3f)));
        } else if (unit == byteOrderMark) {
            unicodeEscape(sink, unit);
        } else if ((unit & 0xf800) != 0xd800) { // not a surrogate, high or low
            sink.put(char(0xe0 | (unit >> 12)));
            sink.put(char(0x80 | ((unit >> 6) & 0x3f)));
            sink.put(char(0x80 | (unit & 0x3f)));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t code = QChar::surrogateToUcs4(unit, units[++i]);
            sink.put(char(0xf0 | (code >> 18)));
            sink.put(char(0x80 | ((code >> 12) & 0x3f)));
            sink.put(char(0x80 | ((code >> 6) & 0x3f)));
            sink.put(char(0x80 | (code & 0x3f)));
        } else {
            unicodeEscape(sink, unit);
        }
    }
}

// A UTF-8 text's bytes as the inside of a JSON string: only ASCII and the byte-order mark are
// ever escaped.
template <typename Sink>
void writeUtf8(Sink &sink, const char *bytes, qsizetype count, const EscapedAscii &escapes)
{
    qsizetype runStart = 0;
    for (qsizetype i = 0; (i = plainWords(bytes, i, count, escapes['/'])) < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0xEF && count - i >= 3 && std::memcmp(bytes + i, byteOrderMarkUtf8, 3) == 0) {
            sink.put(bytes + runStart, i - runStart);
            unicodeEscape(sink, byteOrderMark);
            i += 2;
            runStart = i + 1;
            continue;
        }
        if (byte >= 0x80 || !escapes[byte])
            continue;
        sink.put(bytes + runStart, i - runStart);
        escapedCharacter(sink, byte);
        runStart = i + 1;
    }
    sink.put(bytes + runStart, count - runStart);
}

} // namespace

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

template <typename Write>
void JsonWriter::writeQuoted(const Write &write)
{
    // Measured first and then written in place: a tool's answer can be megabytes of text, which
    // appending piece by piece would copy and check many times over.
    ByteCounter counter;
    write(counter);
    const qsizetype start = m_out.size();
    m_out.resize(start + counter.size + 2);
    ByteWriter writer{m_out.data() + start};
    writer.put('"');
    write(writer);
    writer.put('"');
}

void JsonWriter::utf8String(QByteArrayView utf8)
{
    beginElement();
    const EscapedAscii &escapes = m_escapeSlashes ? escapedSlash : plainSlash;
    writeQuoted([&](auto &sink) { writeUtf8(sink, utf8.data(), utf8.size(), escapes); });
}

void JsonWriter::base64String(QByteArrayView bytes)
{
    if (m_escapeSlashes) {
        utf8String(QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64());
        return;
    }
    beginElement();
    // Every three bytes become four characters on their own, so parts of whole groups are
    // encoded side by side straight into place: megabytes of boxes cost milliseconds each.
    const qsizetype groups = (bytes.size() + 2) / 3;
    const qsizetype start = m_out.size() + 1;
    m_out.resize(start + groups * 4 + 1);
    m_out[start - 1] = '"';
    m_out[start + groups * 4] = '"';
    char *out = m_out.data() + start;
    ParallelParts::runOver(groups, ParallelParts::count(bytes.size()), [&](int, qsizetype from, qsizetype end) {
        const qsizetype first = from * 3;
        const qsizetype last = std::min(end * 3, bytes.size());
        const QByteArray encoded = QByteArray::fromRawData(bytes.data() + first, last - first).toBase64();
        std::memcpy(out + from * 4, encoded.constData(), size_t(encoded.size()));
    });
}

void JsonWriter::quoted(const QString &text)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const EscapedAscii &escapes = m_escapeSlashes ? escapedSlash : plainSlash;
    writeQuoted([&](auto &sink) { writeString(sink, units, text.size(), escapes); });
}
