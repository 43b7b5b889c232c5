#include "Platform/Json5Reader.h"

#include "Platform/Json5.h"

#include <QChar>

#include <utility>

namespace {

bool isLineTerminator(char16_t c)
{
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char16_t c)
{
    switch (c) {
    case '\t': case '\n': case 0x0b: case '\f': case '\r': case ' ':
    case 0xa0: case 0x2028: case 0x2029: case 0xfeff:
        return true;
    default:
        return c > 0x7f && QChar::category(char32_t(c)) == QChar::Separator_Space;
    }
}

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

int hexValue(char16_t c)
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

QString quotedCharacter(char32_t c)
{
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

Json5Error Json5Reader::errorAt(QStringView text, qsizetype offset, const QString &what)
{
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < offset && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == '\r' && i + 1 < offset && text[i + 1] == u'\n')
            continue; // a CR LF pair ends one line
        if (isLineTerminator(c)) {
            ++line;
            column = 1;
        } else if (!QChar::isLowSurrogate(c) || i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode())) {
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
    if (!m_error)
        m_error = errorAt(m_text, offset, what);
    return false;
}

QString Json5Reader::found() const
{
    if (atEnd())
        return QStringLiteral("the end of the text");
    char32_t c = unit();
    if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(unitAfter()))
        c = QChar::surrogateToUcs4(char16_t(c), unitAfter());
    return quotedCharacter(c);
}

bool Json5Reader::skipSpace()
{
    while (!atEnd()) {
        const char16_t c = unit();
        if (c == '/' && unitAfter() == '/') {
            while (!atEnd() && !isLineTerminator(unit()))
                ++m_pos;
        } else if (c == '/' && unitAfter() == '*') {
            const qsizetype end = m_text.indexOf(u"*/", m_pos + 2);
            if (end < 0)
                return fail(QStringLiteral("the comment is never closed"));
            m_pos = end + 2;
        } else if (isWhiteSpace(c)) {
            ++m_pos;
        } else {
            break;
        }
    }
    return true;
}

bool Json5Reader::enter()
{
    if (++m_depth > Json5::maximumDepth)
        return failAt(m_pos - 1, QStringLiteral("arrays and objects nest deeper than %1 levels").arg(Json5::maximumDepth));
    return true;
}

bool Json5Reader::expect(char16_t expected, const char *what)
{
    if (unit() != expected || atEnd())
        return fail(QStringLiteral("expected %1 but found %2").arg(QString::fromUtf8(what), found()));
    ++m_pos;
    return true;
}

bool Json5Reader::value(Json5Value &out)
{
    switch (unit()) {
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
        out = Json5Value(true);
        return word(u"true");
    case 'f':
        out = Json5Value(false);
        return word(u"false");
    case 'n':
        out = Json5Value();
        return word(u"null");
    default:
        if (!atEnd() && (isDigit(unit()) || unit() == '-' || unit() == '+' || unit() == '.' || unit() == 'I' || unit() == 'N'))
            return number(out);
        return fail(QStringLiteral("expected a value but found %1").arg(found()));
    }
}

bool Json5Reader::word(QStringView expected)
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
    QHash<QString, qsizetype> index;
    while (skipSpace()) {
        if (unit() == '}' && !atEnd())
            break;
        QString key;
        Json5Value member;
        if (!memberKey(key) || !skipSpace() || !expect(':', "“:”") || !skipSpace() || !value(member) || !skipSpace())
            return false;
        addMember(members, index, std::move(key), std::move(member));
        if (unit() != ',' || atEnd())
            break;
        ++m_pos;
    }
    if (m_error || !expect('}', "“,” or “}”"))
        return false;
    --m_depth;
    out = Json5Value(std::move(members));
    return true;
}

// A repeated key keeps its first place and takes the last value, as JavaScript's reader does.
// Small objects are searched; large ones get an index so a huge object is not read in
// quadratic time.
void Json5Reader::addMember(Json5Value::Object &members, QHash<QString, qsizetype> &index, QString key,
                            Json5Value value)
{
    constexpr qsizetype searched = 8;
    if (members.size() == searched)
        for (qsizetype i = 0; i < qsizetype(members.size()); ++i)
            index.insert(members[i].key, i);
    qsizetype at = -1;
    if (members.size() < searched) {
        for (qsizetype i = 0; i < qsizetype(members.size()) && at < 0; ++i)
            if (members[i].key == key)
                at = i;
    } else {
        at = index.value(key, -1);
    }
    if (at >= 0) {
        members[at].value = std::move(value);
        return;
    }
    if (members.size() >= searched)
        index.insert(key, qsizetype(members.size()));
    members.push_back(Json5Value::Member{std::move(key), std::move(value)});
}

bool Json5Reader::array(Json5Value &out)
{
    ++m_pos;
    if (!enter())
        return false;
    Json5Value::Array elements;
    while (skipSpace()) {
        if (unit() == ']' && !atEnd())
            break;
        Json5Value element;
        if (!value(element) || !skipSpace())
            return false;
        elements.push_back(std::move(element));
        if (unit() != ',' || atEnd())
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
    if (unit() == '"' || unit() == '\'')
        return string(out);
    char32_t c = 0;
    if (!identifierCharacter(c, true))
        return fail(QStringLiteral("expected a key but found %1").arg(found()));
    do
        out += QString::fromUcs4(&c, 1);
    while (identifierCharacter(c, false));
    return true;
}

// One character of a key without quotes, itself or as a \u escape; false, without moving, when
// the next one cannot stand there.
bool Json5Reader::identifierCharacter(char32_t &out, bool first)
{
    if (atEnd())
        return false;
    char32_t c = unit();
    qsizetype length = 1;
    if (c == '\\') {
        if (unitAfter() != 'u' || m_pos + 6 > m_text.size())
            return false;
        c = 0;
        for (const QChar digit : m_text.sliced(m_pos + 2, 4)) {
            const int value = hexValue(digit.unicode());
            if (value < 0)
                return false;
            c = c * 16 + char32_t(value);
        }
        length = 6;
    } else if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(unitAfter())) {
        c = QChar::surrogateToUcs4(char16_t(c), unitAfter());
        length = 2;
    }
    if (first ? !isIdentifierStart(c) : !isIdentifierPart(c))
        return false;
    m_pos += length;
    out = c;
    return true;
}

bool Json5Reader::string(QString &out)
{
    const char16_t quote = unit();
    const qsizetype start = m_pos++;
    for (;;) {
        qsizetype run = m_pos;
        while (run < m_text.size() && m_text[run] != quote && m_text[run] != u'\\' && m_text[run] != u'\n' && m_text[run] != u'\r')
            ++run;
        out += m_text.sliced(m_pos, run - m_pos);
        m_pos = run;
        if (atEnd())
            return failAt(start, QStringLiteral("the string is never closed"));
        if (unit() == quote) {
            ++m_pos;
            return true;
        }
        if (unit() != '\\')
            return fail(QStringLiteral("a string can’t hold a line break; write \\n"));
        ++m_pos;
        if (!escape(out))
            return false;
    }
}

bool Json5Reader::escape(QString &out)
{
    const char16_t c = unit();
    const qsizetype start = m_pos - 1;
    if (atEnd())
        return fail(QStringLiteral("the string is never closed"));
    ++m_pos;
    char32_t code = 0;
    switch (c) {
    case 'b': out += u'\b'; return true;
    case 'f': out += u'\f'; return true;
    case 'n': out += u'\n'; return true;
    case 'r': out += u'\r'; return true;
    case 't': out += u'\t'; return true;
    case 'v': out += u'\v'; return true;
    case '\r':
        if (unit() == '\n')
            ++m_pos;
        return true;
    case '\n': case 0x2028: case 0x2029:
        return true; // a line continued: the break is not part of the string
    case 'x':
    case 'u':
        if (!digits(c == 'x' ? 2 : 4, code))
            return false;
        out += QChar(char16_t(code));
        return true;
    case '0':
        if (!isDigit(unit())) {
            out += QChar(u'\0');
            return true;
        }
        [[fallthrough]];
    default:
        if (isDigit(c))
            return failAt(start, QStringLiteral("“\\%1” is no escape JSON5 knows").arg(QChar(c)));
        out += QChar(c);
        return true;
    }
}

bool Json5Reader::digits(qsizetype count, char32_t &out)
{
    out = 0;
    for (qsizetype i = 0; i < count; ++i, ++m_pos) {
        const int digit = hexValue(unit());
        if (atEnd() || digit < 0)
            return fail(QStringLiteral("expected %1 hexadecimal digits but found %2").arg(count).arg(found()));
        out = out * 16 + char32_t(digit);
    }
    return true;
}

bool Json5Reader::number(Json5Value &out)
{
    const qsizetype start = m_pos;
    const bool negative = unit() == '-';
    if (unit() == '-' || unit() == '+')
        ++m_pos;
    Json5Number number;
    if (unit() == 'I') {
        number.form = negative ? Json5Number::Form::negativeInfinity : Json5Number::Form::infinity;
        if (!word(u"Infinity"))
            return false;
    } else if (unit() == 'N') {
        number.form = Json5Number::Form::notANumber;
        if (!word(u"NaN"))
            return false;
    } else if (unit() == '0' && (unitAfter() == 'x' || unitAfter() == 'X')) {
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
    const qsizetype integerStart = m_pos;
    while (isDigit(unit()))
        ++m_pos;
    const QStringView integer = m_text.sliced(integerStart, m_pos - integerStart);
    if (integer.size() > 1 && integer.front() == u'0')
        return failAt(integerStart + 1, QStringLiteral("a number can’t begin with 0 followed by other digits"));
    QStringView fraction;
    if (unit() == '.' && !atEnd()) {
        const qsizetype fractionStart = ++m_pos;
        while (isDigit(unit()))
            ++m_pos;
        fraction = m_text.sliced(fractionStart, m_pos - fractionStart);
    }
    if (integer.isEmpty() && fraction.isEmpty())
        return fail(QStringLiteral("expected a digit but found %1").arg(found()));
    json += integer.isEmpty() ? QByteArray("0") : integer.toLatin1();
    if (!fraction.isEmpty())
        json += '.' + fraction.toLatin1();
    if ((unit() == 'e' || unit() == 'E') && !atEnd()) {
        const qsizetype exponentStart = m_pos++;
        if (unit() == '+' || unit() == '-')
            ++m_pos;
        const qsizetype digitsStart = m_pos;
        while (isDigit(unit()))
            ++m_pos;
        if (m_pos == digitsStart)
            return fail(QStringLiteral("expected a digit but found %1").arg(found()));
        json += m_text.sliced(exponentStart, m_pos - exponentStart).toLatin1();
    }
    return true;
}

bool Json5Reader::hexadecimal(Json5Number &number, bool negative, qsizetype start)
{
    m_pos += 2;
    const qsizetype digitsStart = m_pos;
    while (hexValue(unit()) >= 0 && !atEnd())
        ++m_pos;
    if (m_pos == digitsStart)
        return fail(QStringLiteral("expected a hexadecimal digit but found %1").arg(found()));
    QStringView digits = m_text.sliced(digitsStart, m_pos - digitsStart);
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    if (digits.size() > 16) {
        number.form = Json5Number::Form::wideHexadecimal;
        number.text = m_text.sliced(start, m_pos - start).toLatin1();
        return true;
    }
    quint64 value = 0;
    for (const QChar digit : digits)
        value = value * 16 + quint64(hexValue(digit.unicode()));
    number.text = (negative ? QByteArray("-") : QByteArray()) + QByteArray::number(value);
    return true;
}
