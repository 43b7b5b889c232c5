/*
 * Hands the drawing widget and the figure's size to the zooming base view, setting the content
 * again only when the widget differs from the current one.
 */
#include "Views/Preview/PreviewFigureScroller.h"

PreviewFigureScroller::PreviewFigureScroller(const PreviewFigure &figure, QWidget *content, QWidget *parent)
    : FigureScrollView(parent)
{
    setFigureContent(content, QSizeF(figure.width, figure.height));
}

void PreviewFigureScroller::update(const PreviewFigure &figure, QWidget *content)
{
    if (content != widget())
        setFigureContent(content, QSizeF(figure.width, figure.height));
    else
        setFigureSize(QSizeF(figure.width, figure.height));
}
