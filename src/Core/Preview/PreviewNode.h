#pragma once

#include "Core/Preview/PreviewFigure.h"
#include "Core/Preview/PreviewList.h"
#include "Core/Preview/PreviewSpan.h"
#include "Core/Preview/PreviewTable.h"

#include <QList>
#include <QString>

#include <JavaScriptCore/JSBase.h>

#include <optional>

// One block of a rendered preview. `kind` tells which fields it uses; the others keep their
// defaults, so that two blocks compare by what they show. `source` is the offset in UTF-16
// units of the block's start in the text it was made from; negative (-1) when unknown.
struct PreviewNode {
    enum class Kind { heading, paragraph, code, quote, list, rule, table, figure };

    Kind kind = Kind::paragraph;
    // 1 to 6 as decoded; drawing clamps any other value into that range.
    int level = 1;
    // The text of a heading or a paragraph.
    QList<PreviewSpan> spans;
    // The text of a code block and its language (never empty when given).
    QString text;
    std::optional<QString> language;
    // The blocks of a quote.
    QList<PreviewNode> children;
    PreviewList listContent;
    PreviewTable tableContent;
    PreviewFigure figureContent;
    qsizetype source = -1;

    static PreviewNode heading(int level, QList<PreviewSpan> spans, qsizetype source);
    static PreviewNode paragraph(QList<PreviewSpan> spans, qsizetype source);
    static PreviewNode code(QString text, std::optional<QString> language, qsizetype source);
    static PreviewNode quote(QList<PreviewNode> children, qsizetype source);
    static PreviewNode list(PreviewList list, qsizetype source);
    static PreviewNode rule(qsizetype source);
    static PreviewNode table(PreviewTable table, qsizetype source);
    static PreviewNode figure(PreviewFigure figure, qsizetype source);

    // The blocks a plug-in's render function handed back as `value`, an array of block objects,
    // read at nesting `depth` (0 for the returned array). Forgiving and silent: whatever is
    // malformed is left out, a value that is no array gives no blocks, and a script exception
    // thrown while a property is read counts as that property being absent. Main thread only,
    // where the context's scripts run.
    static QList<PreviewNode> nodes(JSContextRef context, JSValueRef value, int depth);

    friend bool operator==(const PreviewNode &, const PreviewNode &);
};
