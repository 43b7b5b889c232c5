#pragma once

#include "Platform/Json5Error.h"
#include "Platform/Json5KeyIndex.h"
#include "Platform/Json5Value.h"

#include <QByteArrayView>
#include <QString>

#include <expected>
#include <optional>

// The reader behind `Json5::parse`: one pass of recursive descent over well-formed UTF-8, with
// the nesting capped; only the text of strings and keys is converted. Each step returns false
// once it has recorded an error.
class Json5Reader {
public:
    // `text` must be well-formed UTF-8.
    explicit Json5Reader(QByteArrayView text) : m_text(text) {}

    [[nodiscard]] std::expected<Json5Value, Json5Error> document();

    // An error at byte `offset` of the well-formed UTF-8 `text`, by line and column (counted
    // in characters).
    static Json5Error errorAt(QByteArrayView text, qsizetype offset, const QString &what);

private:
    // A character of the text and how many bytes it takes.
    struct Character {
        char32_t code = 0;
        qsizetype length = 0;
    };

    bool value(Json5Value &out);
    bool object(Json5Value &out);
    bool array(Json5Value &out);
    bool memberKey(QString &out);
    bool string(QString &out);
    bool escape(QString &out);
    bool identifierCharacter(char32_t &out, bool first);
    bool number(Json5Value &out);
    bool decimal(QByteArray &json);
    bool hexadecimal(Json5Number &number, bool negative, qsizetype start);
    bool digits(qsizetype count, char32_t &out);
    bool word(QByteArrayView word);
    bool skipSpace();
    void skipLineComment();
    bool enter();
    bool expect(char expected, const char *what);
    static void addMember(Json5Value::Object &members, Json5KeyIndex &index, QString key, Json5Value value);

    // The byte at the current place (or after it); 0 past the end.
    char byte() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    char byteAfter() const { return m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0'; }
    bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    Character character() const { return characterAt(m_text, m_pos); }
    static Character characterAt(QByteArrayView text, qsizetype offset);
    // What stands at the current place, for a message: “x”, or the end of the text.
    QString found() const;
    bool fail(const QString &what) { return failAt(m_pos, what); }
    bool failAt(qsizetype offset, const QString &what);

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
    std::optional<Json5Error> m_error;
};
