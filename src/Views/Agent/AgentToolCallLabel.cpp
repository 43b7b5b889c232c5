/*
 * Paints a title in medium weight followed by a summary, wrapped to the width and cut after
 * maximumLines. lines() finds the breaks, heightForWidth() counts them and drawnLines() turns them
 * into the strings that paintEvent() draws, so the height asked for and the text drawn rest on the
 * same breaks.
 */
#include "Views/Agent/AgentToolCallLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

AgentToolCallLabel::AgentToolCallLabel(const QString &title, const QString &summary, const QFont &font,
                                       const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_summary(summary.isEmpty() ? QString() : QStringLiteral("  ") + summary)
    , m_font(font)
    , m_colour(colour)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QFont AgentToolCallLabel::titleFont() const
{
    QFont font = m_font;
    font.setWeight(QFont::Medium);
    return font;
}

QList<AgentToolCallLabel::Line> AgentToolCallLabel::lines(int width) const
{
    QTextLayout layout(text(), m_font);
    QTextCharFormat title;
    title.setFont(titleFont());
    // The title is measured in its own weight, as it is painted, or the breaks could come too
    // late.
    layout.setFormats({{0, int(m_title.size()), title}});
    QTextOption option;
    // A long path or word without a break opportunity is split anywhere rather than running out of
    // the label.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<Line> found;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        found.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return found;
}

QStringList AgentToolCallLabel::drawnLines(int width) const
{
    const QList<Line> all = lines(width);
    const QString whole = text();
    QStringList drawn;
    for (qsizetype i = 0; i < std::min<qsizetype>(all.size(), maximumLines); ++i)
        drawn.append(whole.mid(all[i].start, all[i].length));
    if (all.size() > maximumLines) {
        // The tail of the text from the last drawn line on, cut to fit.
        drawn.last() = QFontMetricsF(m_font).elidedText(whole.mid(all[maximumLines - 1].start), Qt::ElideRight, width);
    }
    return drawn;
}

int AgentToolCallLabel::heightForWidth(int width) const
{
    // An empty text still takes the height of one line.
    const auto count = std::clamp<qsizetype>(lines(width).size(), 1, maximumLines);
    return int(std::ceil(QFontMetricsF(titleFont()).height() * count));
}

QSize AgentToolCallLabel::sizeHint() const
{
    // The whole text is measured in the title's font, with a pixel to spare, so that it can stay
    // on one line at this width.
    const int width = int(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(text()))) + 1;
    return {width, heightForWidth(width)};
}

QSize AgentToolCallLabel::minimumSizeHint() const
{
    return {0, heightForWidth(40)};
}

void AgentToolCallLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    const QStringList drawn = drawnLines(width());
    const qreal lineHeight = QFontMetricsF(titleFont()).height();
    qreal y = 0;
    qsizetype at = 0;
    for (const QString &line : drawn) {
        qreal x = 0;
        // The part of the line that is still the title keeps the title's weight.
        const qsizetype titlePart = std::clamp<qsizetype>(m_title.size() - at, 0, line.size());
        // With a title of 10 characters and lines of 6 and 8, the first line is all title, the
        // second has 4 characters of it and 4 of the summary, and on a third the difference is
        // negative and clamped to 0.
        for (const auto &[part, font] : {std::pair(line.left(titlePart), titleFont()), std::pair(line.mid(titlePart), m_font)}) {
            if (part.isEmpty())
                continue;
            painter.setFont(font);
            // drawText() takes the baseline, so the ascent is added to the top of the line.
            painter.drawText(QPointF(x, y + QFontMetricsF(font).ascent()), part);
            x += QFontMetricsF(font).horizontalAdvance(part);
        }
        at += line.size();
        y += lineHeight;
    }
}
