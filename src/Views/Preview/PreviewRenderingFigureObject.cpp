/*
 * Tells the text layout how large each figure character is; nothing is painted here. The layout
 * calls intrinsicSize with a character's format, whose figure index picks an entry of m_figures,
 * and fitted scales that figure to the width that room works out. The list and the indices in the
 * document must therefore agree.
 */
#include "Views/Preview/PreviewRenderingFigureObject.h"

#include "Views/Preview/PreviewRenderingProperty.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <limits>

PreviewRenderingFigureObject::PreviewRenderingFigureObject(QTextDocument *document, QList<PreviewFigure> figures)
    : QObject(document), m_figures(std::move(figures))
{
}

void PreviewRenderingFigureObject::install(QTextDocument *document, QList<PreviewFigure> figures)
{
    // A later install only swaps the list and asks for no new layout: sizes change when the layout
    // next calls intrinsicSize.
    if (auto *installed = document->findChild<PreviewRenderingFigureObject *>(QString(), Qt::FindDirectChildrenOnly)) {
        installed->m_figures = std::move(figures);
        return;
    }
    auto *handler = new PreviewRenderingFigureObject(document, std::move(figures));
    document->documentLayout()->registerHandler(PreviewRenderingProperty::figureObject, handler);
}

QSizeF PreviewRenderingFigureObject::fitted(const PreviewFigure &figure, qreal room)
{
    const qreal width = std::max<qreal>(1, std::min<qreal>(figure.width, room));
    // A 400 by 200 figure in a room of 100 becomes 100 by 50. The test keeps a zero width from
    // dividing.
    const qreal height = figure.width > 0 ? figure.height * width / figure.width : 1;
    return {width, std::max<qreal>(1, height)};
}

qreal PreviewRenderingFigureObject::room(QTextDocument *document, int position)
{
    // A negative text width means the document has no width limit.
    if (document->textWidth() < 0)
        return std::numeric_limits<qreal>::max();
    qreal room = document->textWidth() - 2 * document->documentMargin();
    // No cursor: placing one lays out the line, which asks this handler again.
    for (QTextFrame *frame = document->frameAt(position); frame; frame = frame->parentFrame()) {
        const QTextFrameFormat format = frame->frameFormat();
        // Padding and border count twice, once for each side.
        room -= format.leftMargin() + format.rightMargin() + 2 * (format.padding() + format.border());
    }
    const QTextBlockFormat block = document->findBlock(position).blockFormat();
    // Only a positive indent narrows the first line; a hanging one must not add room.
    return room - block.leftMargin() - block.rightMargin() - std::max<qreal>(0, block.textIndent());
}

QSizeF PreviewRenderingFigureObject::intrinsicSize(QTextDocument *document, int position, const QTextFormat &format)
{
    const int index = format.intProperty(PreviewRenderingProperty::figureIndex);
    if (index < 0 || index >= m_figures.size())
        return {1, 1};
    return fitted(m_figures[index], room(document, position));
}

void PreviewRenderingFigureObject::drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &)
{
}
