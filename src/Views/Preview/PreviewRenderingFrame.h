#pragma once

#include <QMarginsF>
#include <QRectF>

class QAbstractTextDocumentLayout;
class QTextFrame;

// The frames a rendered preview puts around code, quotes and tables, and what the view draws
// of them.
namespace PreviewRenderingFrame {

enum class Kind { none, code, quote, table };

Kind kind(const QTextFrame *frame);

// The room a frame leaves outside what it draws: the gap above it and its indent.
QMarginsF outerMargins(const QTextFrame *frame);

// The frame's rectangle as it draws it, in document coordinates: its laid-out rectangle less
// its outer margins.
QRectF drawnRect(QAbstractTextDocumentLayout *layout, QTextFrame *frame);

// The corner radius of a code block's fill, and the width of a quote's bar.
inline constexpr qreal codeRadius = 5;
inline constexpr qreal quoteBar = 3;
// Where a code block's language is written: in from its left edge and down from its top.
inline constexpr qreal labelLeft = 10;
inline constexpr qreal labelTop = 6;

} // namespace PreviewRenderingFrame
