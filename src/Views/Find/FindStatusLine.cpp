/*
 * Keeps the height of a report constant by working it out from the font and the number of lines,
 * not from the text. New text and new sizes both lead to a comparison of the label's wrapped
 * height with the height at hand, which decides on the tooltip.
 */
#include "Views/Find/FindStatusLine.h"

#include "Views/Find/FindViewSupport.h"

#include <QLabel>
#include <QResizeEvent>

FindStatusLine::FindStatusLine(int lines, QWidget *parent)
    : QWidget(parent)
    , m_lines(std::max(lines, 1))
    , m_label(new QLabel(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FindViewSupport::makeSecondary(*m_label);
}

QString FindStatusLine::text() const
{
    return m_label->text();
}

void FindStatusLine::setText(const QString &text)
{
    if (m_label->text() == text)
        return;
    // The label asks its parent for a new layout, which this widget, having none, ignores.
    m_label->setText(text);
    explainWhenCut();
}

void FindStatusLine::setTextFont(const QFont &font)
{
    m_label->setFont(font);
    updateGeometry();
}

int FindStatusLine::linesHeight() const
{
    return m_label->fontMetrics().lineSpacing() * m_lines;
}

QSize FindStatusLine::sizeHint() const
{
    // Two lines with a spacing of 16 give a height of 32; the zero width makes no claim on the
    // layout.
    return {0, linesHeight()};
}

QSize FindStatusLine::minimumSizeHint() const
{
    return sizeHint();
}

void FindStatusLine::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setGeometry(rect());
    explainWhenCut();
}

void FindStatusLine::explainWhenCut()
{
    // At a height of 32, a report wrapping to 48 gets the tooltip, and one that fits clears an
    // earlier one.
    const bool cut = m_label->heightForWidth(width()) > height();
    const QString tip = cut ? m_label->text() : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}
