#include "Views/Agent/AgentReplyColumn.h"

namespace {

// Widths remembered at a time; a layout pass asks at two or three.
constexpr qsizetype replyColumnWidths = 4;

} // namespace

AgentReplyColumn::AgentReplyColumn(QWidget *parent) : QVBoxLayout(parent) {}

const AgentReplyColumn::Measure &AgentReplyColumn::measure(int width) const
{
    for (const Measure &known : m_measures) {
        if (known.width == width)
            return known;
    }
    if (m_measures.size() >= replyColumnWidths)
        m_measures.removeFirst();
    // Qt's minimum asks this column's heightForWidth, which must find the height already known.
    m_measures.append({width, QVBoxLayout::heightForWidth(width), 0});
    const int minimumHeight = QVBoxLayout::minimumHeightForWidth(width);
    m_measures.last().minimumHeight = minimumHeight;
    return m_measures.last();
}

int AgentReplyColumn::heightForWidth(int width) const
{
    return measure(width).height;
}

int AgentReplyColumn::minimumHeightForWidth(int width) const
{
    return measure(width).minimumHeight;
}

void AgentReplyColumn::invalidate()
{
    m_measures.clear();
    QVBoxLayout::invalidate();
}
