/*
 * Turns one JSON5 text into a Json5Value by recursive descent. `document` skips space, hands over
 * to `value` and refuses anything left behind; `value` picks the kind from the first byte, and
 * arrays and objects call it again for what they hold. The steps share the place `m_pos`, the
 * depth and the first error. A step that succeeds leaves `m_pos` just past what it read, and
 * `document`, `object` and `array` skip the space around values, so every other step starts right
 * at its first byte.
 */
#include "Platform/Json5Reader.h"

#include "Platform/Json5.h"

#include <QChar>
#include <QStringDecoder>

#include <utility>

namespace {

bool isLineTerminator(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c)
{
    // U+2028, U+2029 and U+FEFF are listed because Unicode files them as line separator, paragraph
    // separator and format character, so the category test below would miss them.
    switch (c) {
    case '\t': case '\n': case 0x0b: case '\f': case '\r': case ' ':
    case 0xa0: case 0x2028: case 0x2029: case 0xfeff:
        return true;
    default:
        return c > 0x7f && QChar::category(c) == QChar::Separator_Space;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiIdentifierPart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '$' || c == '_';
}

int hexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isIdentifierStart(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier: case QChar::Letter_Other: case QChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

bool isIdentifierPart(char32_t c)
{
    // The zero-width non-joiner and joiner (U+200C, U+200D) are format characters, which the
    // categories below leave out, so they are named here.
    if (isIdentifierStart(c) || (c >= '0' && c <= '9') || c == 0x200c || c == 0x200d)
        return true;
    if (c < 0x80)
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit: case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

// UTF-8 as text, with a byte-order mark at its start kept as the character it is (Qt's own
// conversion drops it), since inside a string it is one.
QString textOf(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

QString quotedCharacter(char32_t c)
{
    // A control character would be invisible in the message, so it is shown by number: a vertical
    // tab reads U+000B.
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
        return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("“") + QString::fromUcs4(&c, 1) + QStringLiteral("”");
}

} // namespace

std::expected<Json5Value, Json5Error> Json5Reader::document()
{
    Json5Value result;
    if (!skipSpace() || !value(result) || !skipSpace())
        return std::unexpected(*m_error);
    if (!atEnd()) {
        fail(QStringLiteral("%1 after the value").arg(found()));
        return std::unexpected(*m_error);
    }
    return result;
}

Json5Reader::Character Json5Reader::characterAt(QByteArrayView text, qsizetype offset)
{
    if (offset >= text.size())
        return {};
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80)
        return {lead, 1};
    // The lead byte gives the length, and the mask strips its marker bits. For E2 80 A8 the length
    // is 3 and the code goes 2, 0x80, 0x2028. The offset must be at a character's first byte: a
    // continuation byte would be taken for a two-byte lead.
    const qsizetype length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    char32_t code = lead & (0x7f >> length);
    for (qsizetype i = 1; i < length && offset + i < text.size(); ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3f);
    return {code, length};
}

Json5Error Json5Reader::errorAt(QByteArrayView text, qsizetype offset, const QString &what)
{
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < offset && i < text.size();) {
        const Character c = characterAt(text, i);
        i += c.length;
        if (c.code == '\r' && i < offset && text[i] == '\n')
            continue; // a CR LF pair ends one line
        if (isLineTerminator(c.code)) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return Json5Error{
        QStringLiteral("The data couldn’t be read because it isn’t valid JSON5: %1 (line %2, column %3).")
            .arg(what).arg(line).arg(column),
        line, column};
}

bool Json5Reader::failAt(qsizetype offset, const QString &what)
{
    // The first error is the one kept, and the line and column are worked out for it alone. The
    // constant false lets a step record and return in one statement.
    if (!m_error)
        m_error = errorAt(m_text, offset, what);
    return false;
}

QString Json5Reader::found() const
{
    if (atEnd())
        return QStringLiteral("the end of the text");
    return quotedCharacter(character().code);
}

bool Json5Reader::skipSpace()
{
    while (!atEnd()) {
        const char c = byte();
        if (c == '/' && byteAfter() == '/') {
            skipLineComment();
        } else if (c == '/' && byteAfter() == '*') {
            const qsizetype end = QByteArrayView(m_text).sliced(m_pos + 2).indexOf("*/");
            if (end < 0)
                return fail(QStringLiteral("the comment is never closed"));
            m_pos += 2 + end + 2;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++m_pos;
        } else if (const Character other = character(); isWhiteSpace(other.code)) {
            m_pos += other.length;
        } else {
            break;
        }
    }
    return true;
}

void Json5Reader::skipLineComment()
{
    while (!atEnd()) {
        const Character c = character();
        // The terminator stays unread, and `skipSpace` takes it as space on its next turn. U+2028
        // and U+2029 count too, hence whole characters here and not bytes.
        if (isLineTerminator(c.code))
            return;
        m_pos += c.length;
    }
}

bool Json5Reader::enter()
{
    // Called once the bracket is passed, so `m_pos - 1` is the bracket itself. The cap bounds the
    // recursion through `value`, and with it the stack. `object` and `array` lower the depth only
    // on success, since a failure ends the whole read.
    if (++m_depth > Json5::maximumDepth)
        return failAt(m_pos - 1, QStringLiteral("arrays and objects nest deeper than %1 levels").arg(Json5::maximumDepth));
    return true;
}

bool Json5Reader::expect(char expected, const char *what)
{
    if (!at(expected))
        return fail(QStringLiteral("expected %1 but found %2").arg(QString::fromUtf8(what), found()));
    ++m_pos;
    return true;
}

bool Json5Reader::value(Json5Value &out)
{
    // At the end of the text `byte` gives 0, which matches no case, so the default branch reports
    // the missing value.
    switch (byte()) {
    case '{':
        return object(out);
    case '[':
        return array(out);
    case '"':
    case '\'': {
        QString text;
        if (!string(text))
            return false;
        out = Json5Value(std::move(text));
        return true;
    }
    case 't':
        // `out` is set before the word is checked; on a mismatch the callers drop it. `word`
        // compares only a prefix, so `truex` leaves the `x` for the caller to refuse.
        out = Json5Value(true);
        return word("true");
    case 'f':
        out = Json5Value(false);
        return word("false");
    case 'n':
        out = Json5Value();
        return word("null");
    default: {
        const char c = byte();
        if (!atEnd() && (isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'I' || c == 'N'))
            return number(out);
        return fail(QStringLiteral("expected a value but found %1").arg(found()));
    }
    }
}

bool Json5Reader::word(QByteArrayView expected)
{
    if (!m_text.sliced(m_pos).startsWith(expected))
        return fail(QStringLiteral("expected a value but found %1").arg(found()));
    m_pos += expected.size();
    return true;
}

bool Json5Reader::object(Json5Value &out)
{
    ++m_pos;
    if (!enter())
        return false;
    Json5Value::Object members;
    Json5KeyIndex index;
    // Looking for `}` before each key admits both `{}` and a comma after the last member. `{,}`
    // still fails, because `memberKey` finds a comma where a key should start.
    while (skipSpace()) {
        if (at('}'))
            break;
        QString key;
        Json5Value member;
        if (!memberKey(key) || !skipSpace() || !expect(':', "“:”") || !skipSpace() || !value(member) || !skipSpace())
            return false;
        addMember(members, index, std::move(key), std::move(member));
        if (!at(','))
            break;
        ++m_pos;
    }
    // The loop also ends when `skipSpace` meets an unclosed comment; the error is then already
    // recorded and there is no bracket to expect.
    if (m_error || !expect('}', "“,” or “}”"))
        return false;
    --m_depth;
    out = Json5Value(std::move(members));
    return true;
}

// A repeated key keeps its first place and takes the last value, as JavaScript's reader does.
// Small objects are searched; large ones get an index so a huge object is not read in
// quadratic time.
void Json5Reader::addMember(Json5Value::Object &members, Json5KeyIndex &index, QString key, Json5Value value)
{
    constexpr qsizetype searched = 8;
    const qsizetype count = qsizetype(members.size());
    const auto keyAt = [&members](qsizetype place) { return QStringView(members[place].key); };
    qsizetype at = -1;
    if (count < searched) {
        for (qsizetype i = 0; i < count && at < 0; ++i)
            if (members[i].key == key)
                at = i;
    } else {
        // The index is still empty when the eighth member has just been added, so those eight are
        // filed first. Repeated keys can bring the count here at 8 more than once; filing again
        // changes nothing, as `findOrFile` returns the places it already has.
        if (count == searched)
            for (qsizetype i = 0; i < count; ++i)
                (void)index.findOrFile(members[i].key, i, keyAt);
        // A new key is filed at `count`, the very place `push_back` gives it below. The two must
        // stay in step, because `keyAt` later reads the key's text from there.
        at = index.findOrFile(key, count, keyAt);
    }
    if (at >= 0) {
        members[at].value = std::move(value);
        return;
    }
    members.push_back(Json5Value::Member{std::move(key), std::move(value)});
}

bool Json5Reader::array(Json5Value &out)
{
    ++m_pos;
    if (!enter())
        return false;
    Json5Value::Array elements;
    while (skipSpace()) {
        if (at(']'))
            break;
        Json5Value element;
        if (!value(element) || !skipSpace())
            return false;
        elements.push_back(std::move(element));
        if (!at(','))
            break;
        ++m_pos;
    }
    if (m_error || !expect(']', "“,” or “]”"))
        return false;
    --m_depth;
    out = Json5Value(std::move(elements));
    return true;
}

bool Json5Reader::memberKey(QString &out)
{
    if (at('"') || at('\''))
        return string(out);
    char32_t c = 0;
    // `identifierCharacter` records no error of its own, so the message is made here; in the loop
    // below its false simply ends the key.
    if (!identifierCharacter(c, true))
        return fail(QStringLiteral("expected a key but found %1").arg(found()));
    do {
        // Most keys are plain ASCII: taken as one piece.
        const qsizetype start = m_pos;
        while (!atEnd() && isAsciiIdentifierPart(byte()))
            ++m_pos;
        out += QString::fromUcs4(&c, 1) + QString::fromLatin1(m_text.sliced(start, m_pos - start));
    } while (identifierCharacter(c, false));
    return true;
}

// One character of a key without quotes, itself or as a \u escape; false, without moving, when
// the next one cannot stand there.
bool Json5Reader::identifierCharacter(char32_t &out, bool first)
{
    if (atEnd())
        return false;
    Character c = character();
    if (c.code == '\\') {
        if (byteAfter() != 'u' || m_pos + 6 > m_text.size())
            return false;
        c = {0, 6};
        for (const char digit : m_text.sliced(m_pos + 2, 4)) {
            const int value = hexValue(char32_t(static_cast<unsigned char>(digit)));
            if (value < 0)
                return false;
            c.code = c.code * 16 + char32_t(value);
        }
    }
    if (first ? !isIdentifierStart(c.code) : !isIdentifierPart(c.code))
        return false;
    m_pos += c.length;
    out = c.code;
    return true;
}

bool Json5Reader::string(QString &out)
{
    const char quote = byte();
    const qsizetype start = m_pos++;
    for (;;) {
        qsizetype run = m_pos;
        while (run < m_text.size() && m_text[run] != quote && m_text[run] != '\\' && m_text[run] != '\n' && m_text[run] != '\r')
            ++run;
        // The run ends at an ASCII byte, so it is whole UTF-8. Most strings are one run.
        const QString piece = textOf(m_text.sliced(m_pos, run - m_pos));
        if (out.isEmpty())
            out = piece;
        else
            out += piece;
        m_pos = run;
        if (atEnd())
            return failAt(start, QStringLiteral("the string is never closed"));
        if (at(quote)) {
            ++m_pos;
            return true;
        }
        // What is left is a bare LF or CR. U+2028 and U+2029 don't stop a run, so they may stand
        // in a string as they are.
        if (!at('\\'))
            return fail(QStringLiteral("a string can’t hold a line break; write \\n"));
        ++m_pos;
        if (!escape(out))
            return false;
    }
}

bool Json5Reader::escape(QString &out)
{
    const qsizetype start = m_pos - 1;
    if (atEnd())
        return fail(QStringLiteral("the string is never closed"));
    const Character c = character();
    m_pos += c.length;
    char32_t code = 0;
    switch (c.code) {
    case 'b': out += u'\b'; return true;
    case 'f': out += u'\f'; return true;
    case 'n': out += u'\n'; return true;
    case 'r': out += u'\r'; return true;
    case 't': out += u'\t'; return true;
    case 'v': out += u'\v'; return true;
    // CR LF after the backslash is one break, so its LF goes too; left unread, it would make
    // `string` fail on a line break.
    case '\r':
        if (at('\n'))
            ++m_pos;
        return true;
    case '\n': case 0x2028: case 0x2029:
        return true; // a line continued: the break is not part of the string
    case 'x':
    case 'u':
        if (!digits(c.code == 'x' ? 2 : 4, code))
            return false;
        out += QChar(char16_t(code));
        return true;
    case '0':
        // `\0` is a NUL only when no digit follows; `\01` falls through and is refused with the
        // place of its backslash.
        if (!isDigit(byte())) {
            out += QChar(u'\0');
            return true;
        }
        [[fallthrough]];
    default:
        if (c.code >= '0' && c.code <= '9')
            return failAt(start, QStringLiteral("“\\%1” is no escape JSON5 knows").arg(QChar(c.code)));
        out += QString::fromUcs4(&c.code, 1);
        return true;
    }
}

bool Json5Reader::digits(qsizetype count, char32_t &out)
{
    out = 0;
    for (qsizetype i = 0; i < count; ++i, ++m_pos) {
        const int digit = hexValue(char32_t(static_cast<unsigned char>(byte())));
        if (atEnd() || digit < 0)
            return fail(QStringLiteral("expected %1 hexadecimal digits but found %2").arg(count).arg(found()));
        out = out * 16 + char32_t(digit);
    }
    return true;
}

bool Json5Reader::number(Json5Value &out)
{
    // Taken before the sign, because a wide hexadecimal number keeps its whole spelling, sign
    // included. Elsewhere a `+` leaves no trace, and NaN keeps neither sign.
    const qsizetype start = m_pos;
    const bool negative = at('-');
    if (at('-') || at('+'))
        ++m_pos;
    Json5Number number;
    if (at('I')) {
        number.form = negative ? Json5Number::Form::negativeInfinity : Json5Number::Form::infinity;
        if (!word("Infinity"))
            return false;
    } else if (at('N')) {
        number.form = Json5Number::Form::notANumber;
        if (!word("NaN"))
            return false;
    } else if (at('0') && (byteAfter() == 'x' || byteAfter() == 'X')) {
        if (!hexadecimal(number, negative, start))
            return false;
    } else {
        number.text = negative ? QByteArray("-") : QByteArray();
        if (!decimal(number.text))
            return false;
    }
    out = Json5Value(std::move(number));
    return true;
}

// The digits after any sign, in JSON's spelling.
bool Json5Reader::decimal(QByteArray &json)
{
    // `.5` becomes `0.5`, `5.` becomes `5` and `5.e3` becomes `5e3`. `json` already holds any
    // minus, so it is only appended to.
    const qsizetype integerStart = m_pos;
    while (isDigit(byte()))
        ++m_pos;
    const QByteArrayView integer = m_text.sliced(integerStart, m_pos - integerStart);
    // A single 0 passes, as in `0.5`; `01` is refused, with the error at the 1.
    if (integer.size() > 1 && integer.front() == '0')
        return failAt(integerStart + 1, QStringLiteral("a number can’t begin with 0 followed by other digits"));
    QByteArrayView fraction;
    if (at('.')) {
        const qsizetype fractionStart = ++m_pos;
        while (isDigit(byte()))
            ++m_pos;
        fraction = m_text.sliced(fractionStart, m_pos - fractionStart);
    }
    if (integer.isEmpty() && fraction.isEmpty())
        return fail(QStringLiteral("expected a digit but found %1").arg(found()));
    json += integer.isEmpty() ? QByteArrayView("0") : integer;
    if (!fraction.isEmpty())
        json += '.' + fraction.toByteArray();
    if (at('e') || at('E')) {
        const qsizetype exponentStart = m_pos++;
        if (at('+') || at('-'))
            ++m_pos;
        const qsizetype digitsStart = m_pos;
        while (isDigit(byte()))
            ++m_pos;
        if (m_pos == digitsStart)
            return fail(QStringLiteral("expected a digit but found %1").arg(found()));
        json += m_text.sliced(exponentStart, m_pos - exponentStart);
    }
    return true;
}

bool Json5Reader::hexadecimal(Json5Number &number, bool negative, qsizetype start)
{
    m_pos += 2;
    const qsizetype digitsStart = m_pos;
    while (!atEnd() && hexValue(char32_t(static_cast<unsigned char>(byte()))) >= 0)
        ++m_pos;
    if (m_pos == digitsStart)
        return fail(QStringLiteral("expected a hexadecimal digit but found %1").arg(found()));
    QByteArrayView digits = m_text.sliced(digitsStart, m_pos - digitsStart);
    // Leading zeros add nothing to the value and must not count toward the width limit. One digit
    // is kept, so `0x00` still reads as 0.
    while (digits.size() > 1 && digits.front() == '0')
        digits = digits.sliced(1);
    // Sixteen hexadecimal digits are exactly 64 bits, so up to that width the sum below can't
    // overflow.
    if (digits.size() > 16) {
        number.form = Json5Number::Form::wideHexadecimal;
        number.text = m_text.sliced(start, m_pos - start).toByteArray();
        return true;
    }
    quint64 value = 0;
    for (const char digit : digits)
        value = value * 16 + quint64(hexValue(char32_t(static_cast<unsigned char>(digit))));
    // The sign is put before the magnitude as text, so no signed type narrows the range. For
    // `-0xff` the value is 15 * 16 + 15 = 255, and the text `-255`.
    number.text = (negative ? QByteArray("-") : QByteArray()) + QByteArray::number(value);
    return true;
}
