#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// A text as its user-perceived characters (extended grapheme clusters), split once. Each
// character is known by where it starts and by a key: its code unit when it is one unit long,
// else a value no ASCII character has, so that comparing keys finds ASCII marks in one step.
class AgentCharacters {
public:
    explicit AgentCharacters(const QString &text);

    qsizetype size() const { return m_size; }
    char16_t key(qsizetype index) const { return m_simple ? m_text[index].unicode() : m_keys[size_t(index)]; }
    bool is(qsizetype index, char16_t ascii) const { return index < size() && key(index) == ascii; }
    // Whether the characters from `index` are the ASCII `marks`, each a character of its own.
    bool startsWith(qsizetype index, QStringView marks) const;
    // The text of the characters from `from` up to `to` (not included).
    QString text(qsizetype from, qsizetype to) const;
    const QString &whole() const { return m_text; }

    // Whether a character boundary falls at unit `position` of `text`.
    static bool isBoundary(const QString &text, qsizetype position);
    // `text` without white space (blanks, tabs, other space separators; no line breaks) at
    // either end, never cutting a character in two.
    static QString trimmed(const QString &text);

private:
    void splitSlowly(qsizetype from, qsizetype to);

    QString m_text;
    qsizetype m_size = 0;
    // Every unit a character of its own (ASCII without a carriage return before a line feed,
    // most replies): the text is its own list and nothing more is stored.
    bool m_simple = false;
    std::vector<qsizetype> m_starts;
    std::vector<char16_t> m_keys;
};
