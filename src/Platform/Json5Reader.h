#pragma once

#include "Platform/Json5Error.h"
#include "Platform/Json5Value.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <expected>
#include <optional>

// The reader behind `Json5::parse`: one pass over the decoded text, by recursive descent with
// the nesting capped. Each step returns false once it has recorded an error.
class Json5Reader {
public:
    explicit Json5Reader(QStringView text) : m_text(text) {}

    std::expected<Json5Value, Json5Error> document();

    // An error at the place `offset` (in UTF-16 units) of `text`, by line and column.
    static Json5Error errorAt(QStringView text, qsizetype offset, const QString &what);

private:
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
    bool word(QStringView word);
    bool skipSpace();
    bool enter();
    bool expect(char16_t unit, const char *what);
    static void addMember(Json5Value::Object &members, QHash<QString, qsizetype> &index, QString key,
                          Json5Value value);

    char16_t unit() const { return m_pos < m_text.size() ? m_text[m_pos].unicode() : 0; }
    char16_t unitAfter() const { return m_pos + 1 < m_text.size() ? m_text[m_pos + 1].unicode() : 0; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // What stands at the current place, for a message: “x”, or the end of the text.
    QString found() const;
    bool fail(const QString &what) { return failAt(m_pos, what); }
    bool failAt(qsizetype offset, const QString &what);

    QStringView m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
    std::optional<Json5Error> m_error;
};
