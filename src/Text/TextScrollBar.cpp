/*
 * Drops range, value and step changes that would leave the slider's rectangle and the end flags as
 * the last paint recorded them.
 */
#include "Text/TextScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

TextScrollBar::TextScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

TextScrollBar::Look TextScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return Look{style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
}

void TextScrollBar::sliderChange(SliderChange change)
{
    const bool moves = change == SliderRangeChange || change == SliderValueChange || change == SliderStepsChange;
    // Until the first paint there is nothing to compare with, so the change goes on to QScrollBar.
    if (moves && m_painted && look() == *m_painted)
        return;
    QScrollBar::sliderChange(change);
}

void TextScrollBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    m_painted = look();
}
