/*
 * Reads a frame's kind and outer margins back from its format properties, and takes those margins
 * off the laid-out rectangle to find the drawn one.
 */
#include "Views/Preview/PreviewRenderingFrame.h"

#include "Views/Preview/PreviewRenderingProperty.h"

#include <QAbstractTextDocumentLayout>
#include <QTextFrame>

namespace PreviewRenderingFrame {

Kind kind(const QTextFrame *frame)
{
    // A format without the property reads as 0, which is Kind::none, as does a null frame.
    return frame ? Kind(frame->frameFormat().intProperty(PreviewRenderingProperty::frameKind)) : Kind::none;
}

QMarginsF outerMargins(const QTextFrame *frame)
{
    const QTextFrameFormat format = frame->frameFormat();
    return {format.doubleProperty(PreviewRenderingProperty::outerLeft), format.doubleProperty(PreviewRenderingProperty::outerTop),
            format.doubleProperty(PreviewRenderingProperty::outerRight),
            format.doubleProperty(PreviewRenderingProperty::outerBottom)};
}

QRectF drawnRect(QAbstractTextDocumentLayout *layout, QTextFrame *frame)
{
    return layout->frameBoundingRect(frame).marginsRemoved(outerMargins(frame));
}

} // namespace PreviewRenderingFrame
