#pragma once

// Short ways to write expected preview blocks, and a readable form of them for failures.

#include "Core/Preview/PreviewNode.h"

#include <QStringList>

#include <ostream>

namespace PreviewTestValues {

inline PreviewSpan plain(const QString &text)
{
    return PreviewSpan::plain(text);
}

inline PreviewSpan styled(const QString &text, bool bold, bool italic = false, bool code = false, bool strike = false,
                          std::optional<QString> link = std::nullopt)
{
    PreviewSpan span = PreviewSpan::plain(text);
    span.isBold = bold;
    span.isItalic = italic;
    span.isCode = code;
    span.isStruckThrough = strike;
    span.link = std::move(link);
    return span;
}

inline PreviewListItem item(QList<PreviewSpan> spans, std::optional<bool> checked = std::nullopt,
                            QList<PreviewNode> children = {})
{
    return PreviewListItem{std::move(spans), checked, std::move(children)};
}

QString describe(const QList<PreviewNode> &nodes);

} // namespace PreviewTestValues

// GoogleTest prints blocks in this form when a comparison fails.
void PrintTo(const PreviewNode &node, std::ostream *out);
void PrintTo(const QList<PreviewNode> &nodes, std::ostream *out);
