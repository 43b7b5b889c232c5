#pragma once

#include "Platform/TextRange.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

class EditorDocument;

// The line model every buffer tool shares, and the bounded reader that keeps an answer small
// enough for an agent to take in. Lines are 1-based; offsets count UTF-16 units; a line runs
// to the start of the next one, its "\n" included. Main thread only.
namespace EditorContextTools {

// The most lines one reading answer holds.
inline constexpr qint64 readLineLimit = 2000;
// The most UTF-16 units of buffer text one returned text holds.
inline constexpr qsizetype textLimit = 100000;

// How many lines `text` spans: 0 for "", else its "\n"s, and one more when it does not end
// with one.
qint64 lineSpan(QStringView text);

// The document's line count, its index caught up with the text first.
qint64 lineCount(EditorDocument &document);
// The start of line `line` (1-based, within the buffer).
qint64 lineStart(EditorDocument &document, qint64 line);
// From the start of line `first` to the start of the line after `last` (or the end of the text).
TextRange linesRange(EditorDocument &document, qint64 first, qint64 last);
// The buffer's text in `range`; "" for a range that does not fit.
QString bufferText(const EditorDocument &document, TextRange range);

// `text` cut to the text limit, never inside a surrogate pair: {text, whether it was cut}.
struct LimitedText {
    QString text;
    bool truncated = false;
};
LimitedText limitedText(QString text);

// Lines `from` through `through` (the end when none), clamped into the buffer, at most the
// read limit of lines and the text limit of units, cut after the last whole line that fits:
// {"tab", "start_line", "end_line", "total_lines", "text"}, with "truncated" when the text
// holds less than was asked for or a line was cut, and "next_line" when lines were left out.
QJsonObject read(EditorDocument &document, qint64 from, std::optional<qint64> through);

} // namespace EditorContextTools
