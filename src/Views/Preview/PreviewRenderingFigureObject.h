#pragma once

#include "Core/Preview/PreviewFigure.h"

#include <QList>
#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

// The handler of the characters that reserve the figures' room in a rendered preview: each
// takes its figure's size, scaled down to the width its line offers (never enlarged, the aspect
// kept), and draws nothing; the view lays a live drawing over it.
class PreviewRenderingFigureObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // Made a child of `document` and registered with its layout; the one `document` has
    // already takes the new figures instead.
    static void install(QTextDocument *document, QList<PreviewFigure> figures);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

    // The figure's size at the width `room`: its own when it fits, else scaled to the room;
    // never below one point either way.
    static QSizeF fitted(const PreviewFigure &figure, qreal room);

private:
    PreviewRenderingFigureObject(QTextDocument *document, QList<PreviewFigure> figures);

    // The width the line at `position` offers: the document's width less the margins of the
    // frames around it and of its block.
    static qreal room(QTextDocument *document, int position);

    QList<PreviewFigure> m_figures;
};
