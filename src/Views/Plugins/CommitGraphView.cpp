#include "Views/Plugins/CommitGraphView.h"

#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace {

constexpr double laneSpacing = 13;
constexpr double firstLaneX = 10.5;
// The dot sits beside the subject line: 11 below its row's top.
constexpr double dotDrop = 11;
constexpr double dotSize = 7;
constexpr double edgeWidth = 1.5;
constexpr double edgeOpacity = 0.55;
// A line changing lanes reaches its parent's lane over this share of its child's row.
constexpr double bendShare = 0.6;
constexpr int textGap = 8;

struct LaneColours {
    QColor light;
    QColor dark;
};

// Blue, orange, green, purple, pink and teal, as the light and dark themes show them.
const std::array<LaneColours, CommitGraphView::drawnLanes> &laneColours()
{
    static const std::array<LaneColours, CommitGraphView::drawnLanes> colours = {{
        {QColor(0, 122, 255), QColor(10, 132, 255)},
        {QColor(255, 149, 0), QColor(255, 159, 10)},
        {QColor(40, 167, 69), QColor(48, 209, 88)},
        {QColor(175, 82, 222), QColor(191, 90, 242)},
        {QColor(255, 45, 85), QColor(255, 55, 95)},
        {QColor(48, 176, 199), QColor(64, 200, 224)},
    }};
    return colours;
}

QFont monospaced(const QFont &like)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(like.pointSizeF() > 0 ? like.pointSizeF() : font.pointSizeF());
    return font;
}

} // namespace

CommitGraphView::CommitGraphView(Kind kind, QWidget *parent) : PanelNodeView(kind, parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CommitGraphView::present(const PanelNode &node)
{
    const auto *graph = std::get_if<PanelNode::Graph>(&node.value);
    if (!graph || graph->commits == m_commits)
        return;
    m_commits = graph->commits;
    m_layout = CommitGraphLayout::layout(m_commits);
    m_rowTops.assign(size_t(m_commits.size()), 0);
    int top = 0;
    for (int row = 0; row < m_commits.size(); ++row) {
        m_rowTops[size_t(row)] = top;
        top += rowHeightAt(row);
    }
    m_height = top;
    setFixedHeight(m_height + 2 * inset);
    updateGeometry();
    update();
}

QSize CommitGraphView::sizeHint() const
{
    return QSize(graphWidth() + 160, m_height + 2 * inset);
}

QSize CommitGraphView::minimumSizeHint() const
{
    return QSize(graphWidth(), m_height + 2 * inset);
}

double CommitGraphView::laneX(int lane)
{
    return std::min(lane, drawnLanes - 1) * laneSpacing + firstLaneX;
}

int CommitGraphView::rowHeightAt(int row) const
{
    if (row < 0 || row >= m_commits.size())
        return rowHeight;
    return m_commits[row].refs.isEmpty() ? rowHeight : refRowHeight;
}

double CommitGraphView::rowY(int row) const
{
    const double top = row >= 0 && row < m_commits.size() ? m_rowTops[size_t(row)] : double(row) * rowHeight;
    return top + dotDrop;
}

int CommitGraphView::graphWidth(int laneCount)
{
    return int(laneSpacing) * std::clamp(laneCount, 1, drawnLanes) + 8;
}

QColor CommitGraphView::laneColour(int lane, const QPalette &palette)
{
    const LaneColours &colours = laneColours()[size_t(lane % drawnLanes)];
    return SidebarGlyph::isDark(palette) ? colours.dark : colours.light;
}

std::pair<int, int> CommitGraphView::rowsBetween(double top, double bottom) const
{
    const auto begin = m_rowTops.begin();
    // The last row starting at or above `top` reaches it.
    const auto first = std::upper_bound(begin, m_rowTops.end(), int(top));
    const int firstRow = std::max(0, int(first - begin) - 1);
    const int lastRow = int(std::upper_bound(begin, m_rowTops.end(), int(bottom)) - begin);
    return {firstRow, lastRow};
}

void CommitGraphView::paintEvent(QPaintEvent *event)
{
    if (m_commits.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    const auto [first, last] = rowsBetween(exposed.top() - inset, exposed.bottom() - inset);
    painter.translate(0, inset);
    paintGraph(painter, first, last);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int row = first; row < last; ++row)
        paintRow(painter, row);
}

void CommitGraphView::paintGraph(QPainter &painter, int first, int last) const
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const CommitGraphLayout::Edge &edge : m_layout.edges) {
        // A line runs between its two rows: only those that span the painted band.
        if (std::max(edge.fromRow, edge.toRow) < first || std::min(edge.fromRow, edge.toRow) >= last)
            continue;
        const double fromX = laneX(edge.fromLane);
        const double toX = laneX(edge.toLane);
        const double fromY = rowY(edge.fromRow);
        const double toY = rowY(edge.toRow);
        QPainterPath path(QPointF(fromX, fromY));
        if (edge.fromLane != edge.toLane)
            path.lineTo(toX, std::min(fromY + bendShare * rowHeightAt(edge.fromRow), toY));
        path.lineTo(toX, toY);
        QColor colour = laneColour(edge.toLane, palette());
        colour.setAlphaF(edgeOpacity);
        painter.setPen(QPen(colour, edgeWidth));
        painter.drawPath(path);
    }
    painter.setPen(Qt::NoPen);
    for (int row = first; row < last; ++row) {
        const CommitGraphLayout::Node &node = m_layout.nodes[size_t(row)];
        painter.setBrush(laneColour(node.lane, palette()));
        const double x = laneX(node.lane);
        const double y = rowY(row);
        painter.drawEllipse(QRectF(x - dotSize / 2, y - dotSize / 2, dotSize, dotSize));
    }
    painter.restore();
}

void CommitGraphView::paintRow(QPainter &painter, int row) const
{
    const RepositoryCommit &commit = m_commits[row];
    const int left = graphWidth();
    const int width = std::max(0, this->width() - left - textGap);
    int top = m_rowTops[size_t(row)];

    const QFont subjectFont = PanelStyle::callout(font());
    const QFontMetrics subjectMetrics(subjectFont);
    painter.setFont(subjectFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString subject = subjectMetrics.elidedText(PanelStyle::clipped(commit.subject), Qt::ElideRight, width);
    painter.drawText(QRect(left, top, width, subjectMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, subject);
    top += subjectMetrics.height() + 1;

    const QFont detailFont = PanelStyle::caption2(font());
    const QFontMetrics detailMetrics(detailFont);
    const int detailHeight = detailMetrics.height();
    painter.setPen(SidebarGlyph::secondary(palette()));
    int x = left;
    const auto detail = [&](const QString &text, const QFont &font) {
        if (text.isEmpty() || x >= left + width)
            return;
        const QFontMetrics metrics(font);
        const QString shown = metrics.elidedText(PanelStyle::clipped(text), Qt::ElideRight, left + width - x);
        painter.setFont(font);
        painter.drawText(QRect(x, top, left + width - x, detailHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += metrics.horizontalAdvance(shown) + 5;
    };
    detail(commit.sha.left(7), monospaced(detailFont));
    detail(commit.author, detailFont);
    detail(commit.date, detailFont);
    if (commit.refs.isEmpty())
        return;

    top += detailHeight + 1;
    QFont chipFont = detailFont;
    chipFont.setWeight(QFont::Medium);
    const QFontMetrics chipMetrics(chipFont);
    painter.setFont(chipFont);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(0.18);
    x = left;
    for (const QString &ref : commit.refs) {
        if (x >= left + width)
            break;
        const QString shown = chipMetrics.elidedText(PanelStyle::clipped(ref), Qt::ElideRight, std::max(0, left + width - x - 8));
        const QRect chip(x, top, chipMetrics.horizontalAdvance(shown) + 8, chipMetrics.height() + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(chip, Qt::AlignCenter, shown);
        x = chip.right() + 1 + 4;
    }
}
