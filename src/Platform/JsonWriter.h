#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// Writes JSON text one token at a time in the program's one layout, so that every kind of value
// tree (Qt's, the JSON5 reader's) comes out the same. Pretty: indented by two spaces,
// `"key" : value`, an empty container as "{\n\n}" or "[\n\n]" indented to its depth. Compact:
// no white space at all. Text is written as UTF-8 with JSON's escapes; a surrogate without its
// partner as its "\udxxx" escape and U+FEFF as "\ufeff", so that reading gives back the very
// same text.
class JsonWriter {
public:
    enum class Layout { pretty, compact };

    // `escapeSlashes` writes "/" as "\/", the way some other programs' files are written.
    JsonWriter(Layout layout, bool escapeSlashes);

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // The key of the next member of the object being written.
    void key(const QString &name);
    void string(const QString &text);
    // A text already in UTF-8, written as `string` writes it.
    void utf8String(QByteArrayView utf8);
    // The standard Base64 of `bytes` as a string, without scanning it for escapes: its alphabet
    // has none but "/", which is escaped only where slashes are.
    void base64String(QByteArrayView bytes);
    // A number already spelled as JSON.
    void number(QByteArrayView json);
    void boolean(bool value) { scalar(value ? "true" : "false"); }
    void null() { scalar("null"); }

    // Room for `bytes` of text, so that text of a known size is written without the buffer moving
    // (and leaving a copy of what it held in freed memory).
    void reserve(qsizetype bytes) { m_out.reserve(bytes); }
    QByteArray take() { return std::move(m_out); }

private:
    void open(char bracket);
    void close(char bracket);
    void scalar(QByteArrayView text);
    // Separates the next element from the one before it and indents it.
    void beginElement();
    void quoted(const QString &text);
    // Writes a string's quotes around what `write` gives a byte sink.
    template <typename Write>
    void writeQuoted(const Write &write);
    void indent(qsizetype depth);

    const bool m_pretty;
    const bool m_escapeSlashes;
    // For each open container, how many elements it has so far.
    std::vector<qsizetype> m_counts;
    // A key was just written: its value follows on the same line.
    bool m_afterKey = false;
    QByteArray m_out;
};
