#include "Core/EditorTools/EditorBufferReader.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/EditorTools/EditorTabs.h"

#include <algorithm>

namespace EditorContextTools {

qint64 lineSpan(QStringView text)
{
    if (text.isEmpty())
        return 0;
    return text.count(u'\n') + (text.endsWith(u'\n') ? 0 : 1);
}

qint64 lineCount(EditorDocument &document)
{
    LineIndex &lines = document.lineIndex();
    lines.rebuildIfNeeded(document.textStorage());
    return lines.lineCount();
}

qint64 lineStart(EditorDocument &document, qint64 line)
{
    return document.lineIndex().start(qsizetype(line - 1));
}

TextRange linesRange(EditorDocument &document, qint64 first, qint64 last)
{
    const qint64 total = lineCount(document);
    const qint64 start = lineStart(document, first);
    const qint64 end = last >= total ? document.textStorage().length() : lineStart(document, last + 1);
    return TextRange{qsizetype(start), qsizetype(std::max<qint64>(0, end - start))};
}

QString bufferText(const EditorDocument &document, TextRange range)
{
    return document.textStorage().substring(range).value_or(QString());
}

LimitedText limitedText(QString text)
{
    if (text.size() <= textLimit)
        return {std::move(text), false};
    // Half a surrogate pair is no character, and strict JSON readers refuse it.
    text.truncate(text.at(textLimit - 1).isHighSurrogate() ? textLimit - 1 : textLimit);
    return {std::move(text), true};
}

QJsonObject read(EditorDocument &document, qint64 from, std::optional<qint64> through)
{
    const qint64 total = lineCount(document);
    const qint64 first = std::min(total, std::max<qint64>(from, 1));
    const qint64 wanted = !through || *through > total ? total : *through;
    qint64 last = std::max(first, std::min(first + readLineLimit - 1, wanted));

    // A range longer than the limit is read only as far as the limit.
    TextRange range = linesRange(document, first, last);
    const bool cut = range.length > textLimit;
    if (cut)
        range.length = textLimit + 1;
    QString text = limitedText(bufferText(document, range)).text;
    if (cut) {
        const qsizetype lastBreak = text.lastIndexOf(u'\n');
        if (lastBreak >= 0)
            text.truncate(lastBreak + 1);
        last = first + std::max<qint64>(0, lineSpan(text) - 1);
    }

    QJsonObject answer{
        {QStringLiteral("tab"), identity(document)},
        {QStringLiteral("start_line"), first},
        {QStringLiteral("end_line"), last},
        {QStringLiteral("total_lines"), total},
        {QStringLiteral("text"), text},
    };
    // A line cut in the middle is truncated too, though no line is left out: an agent that
    // took it for the whole line would write half of it back.
    if (last < wanted || cut)
        answer.insert(QStringLiteral("truncated"), true);
    if (last < wanted)
        answer.insert(QStringLiteral("next_line"), last + 1);
    return answer;
}

} // namespace EditorContextTools
