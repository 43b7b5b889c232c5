/*
 * Stores the whole text apart from the shown one and cuts it anew when the text, the width or the
 * font changes. The preferred width is measured on the stored text, so a label that was cut can
 * grow back.
 */
#include "Views/Find/HeadElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

HeadElidedLabel::HeadElidedLabel(QWidget *parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void HeadElidedLabel::setFullText(const QString &text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    updateGeometry();
    elide();
}

QSize HeadElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Four ellipses wide whatever the text, so a long path does not keep the layout from
    // shrinking.
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")) * 4, QLabel::minimumSizeHint().height());
}

QSize HeadElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(m_fullText) + 2, QLabel::sizeHint().height());
}

void HeadElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void HeadElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void HeadElidedLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideLeft, contentsRect().width()));
}
