/*
 * Lays out a list of commits once, then paints only the part a paint event exposes. Presenting new
 * commits computes the lanes, each row's top and the total height, which the painting and geometry
 * methods then read. The lane graph comes from cached image bands, while the texts and ref chips
 * are drawn afresh over them at the current width. Cached bands hold colours and positions, so
 * they are dropped when the commits, palette or style change.
 */
#include "Views/Plugins/CommitGraphView.h"

#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QFontDatabase>
#include <QEvent>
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

// One lane's colour in each theme; laneColour picks between the two.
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
    // pointSizeF() is -1 for a font sized in pixels; the fixed font then keeps its own size.
    font.setPointSizeF(like.pointSizeF() > 0 ? like.pointSizeF() : font.pointSizeF());
    return font;
}

} // namespace

CommitGraphView::CommitGraphView(Kind kind, QWidget *parent) : PanelNodeView(kind, parent)
{
    // The panel decides the width, whatever the hint says; the height is set by present() from the
    // rows.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    makeFonts();
}

void CommitGraphView::makeFonts()
{
    // The hash and chip fonts derive from the detail font, so that one has to be made before them.
    m_fonts.subject = PanelStyle::callout(font());
    m_fonts.detail = PanelStyle::caption2(font());
    m_fonts.sha = monospaced(m_fonts.detail);
    m_fonts.chip = m_fonts.detail;
    m_fonts.chip.setWeight(QFont::Medium);
}

void CommitGraphView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        makeFonts();
    // The bands have lane colours painted into them and would show the old theme. They hold no
    // text, so a font change alone leaves them valid.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_tiles.clear();
    PanelNodeView::changeEvent(event);
}

// Takes the node's commits and rebuilds everything derived from them: layout, row tops, height and
// bands. A node of another kind, or one with the same commits, changes nothing and keeps the
// painted bands.
void CommitGraphView::present(const PanelNode &node)
{
    const auto *graph = std::get_if<PanelNode::Graph>(&node.value);
    if (!graph || graph->commits == m_commits)
        return;
    m_commits = graph->commits;
    m_layout = CommitGraphLayout::layout(m_commits);
    m_rowTops.assign(size_t(m_commits.size()), 0);
    int top = 0;
    // Running sum of row heights, since rows with refs are taller. Three commits of which only the
    // second has refs get the tops 0, 34 and 85 and a height of 119, so the widget is 127 tall
    // with both insets.
    for (int row = 0; row < m_commits.size(); ++row) {
        m_rowTops[size_t(row)] = top;
        top += rowHeightAt(row);
    }
    m_height = top;
    m_tiles.clear();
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
    // Lanes from the sixth on share the last column: lane 0 lies at 10.5, and lanes 5 and 8 both
    // at 75.5.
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
    // A row outside the list has no stored top, so its place is reckoned as if every row had the
    // plain height.
    const double top = row >= 0 && row < m_commits.size() ? m_rowTops[size_t(row)] : double(row) * rowHeight;
    return top + dotDrop;
}

int CommitGraphView::graphWidth(int laneCount)
{
    // One lane takes 21 pixels; six or more take 86, which still holds the last column's dot.
    return int(laneSpacing) * std::clamp(laneCount, 1, drawnLanes) + 8;
}

QColor CommitGraphView::laneColour(int lane, const QPalette &palette)
{
    // Colours repeat every six lanes, so lane 8 has lane 2's colour although it is drawn in the
    // last column.
    const LaneColours &colours = laneColours()[size_t(lane % drawnLanes)];
    return SidebarGlyph::isDark(palette) ? colours.dark : colours.light;
}

// Binary search over the ascending row tops. With tops 0, 34 and 85, a band from 40 to 85 gives
// {1, 3}: row 1 covers 40, and row 2 starts right at the bottom and is included.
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
    const QRect exposed = event->rect();
    // Bands are counted from below the inset, so an exposure from y 2000 to 2600 needs bands 1 and
    // 2. The clamp covers an exposure that lies within the top inset.
    const int firstTile = std::max(0, (exposed.top() - inset) / tileHeight);
    const int lastTile = std::max(0, (exposed.bottom() - inset) / tileHeight);
    for (int index = firstTile; index <= lastTile; ++index)
        painter.drawImage(QPointF(0, inset + index * tileHeight), tile(index));
    const auto [first, last] = rowsBetween(exposed.top() - inset, exposed.bottom() - inset);
    // From here on the painter works in canvas coordinates, the ones m_rowTops is kept in.
    painter.translate(0, inset);
    for (int row = first; row < last; ++row)
        paintRow(painter, row);
}

const QImage &CommitGraphView::tile(int index)
{
    if (const auto kept = m_tiles.find(index); kept != m_tiles.end())
        return kept->second;
    // A full cache is emptied whole rather than band by band. That ends the life of images
    // returned earlier, so a caller has to use each one before asking for the next, as paintEvent
    // does.
    if (int(m_tiles.size()) >= mostTiles)
        m_tiles.clear();
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels but drawn in logical ones: at a ratio of 2, a one-lane band is 42 by
    // 2048 pixels. Its width depends on the lanes and not on the widget, so resizing the panel
    // keeps it usable.
    QImage image(QSize(graphWidth(), tileHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = index * tileHeight;
    // Shifts the band's top to the image's top, so paintGraph can use canvas coordinates; what
    // reaches past the band is clipped.
    painter.translate(0, -top);
    const auto [first, last] = rowsBetween(top, top + tileHeight);
    paintGraph(painter, first, last);
    return m_tiles.emplace(index, std::move(image)).first->second;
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
        // Bends first, then runs straight down the parent's lane. In a plain row the bend ends
        // 20.4 below the child's dot (0.6 × 34), and never below the parent's.
        if (edge.fromLane != edge.toLane)
            path.lineTo(toX, std::min(fromY + bendShare * rowHeightAt(edge.fromRow), toY));
        path.lineTo(toX, toY);
        QColor colour = laneColour(edge.toLane, palette());
        colour.setAlphaF(edgeOpacity);
        painter.setPen(QPen(colour, edgeWidth));
        painter.drawPath(path);
    }
    // Dots come after all the lines, so they cover the line ends that meet at their centres.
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
    // Zero when the panel is no wider than the graph; the details and chips below are then
    // skipped.
    const int width = std::max(0, this->width() - left - textGap);
    int top = m_rowTops[size_t(row)];

    const QFontMetrics subjectMetrics(m_fonts.subject);
    painter.setFont(m_fonts.subject);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString subject = subjectMetrics.elidedText(PanelStyle::clipped(commit.subject), Qt::ElideRight, width);
    painter.drawText(QRect(left, top, width, subjectMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, subject);
    top += subjectMetrics.height() + 1;

    const QFontMetrics detailMetrics(m_fonts.detail);
    const int detailHeight = detailMetrics.height();
    painter.setPen(SidebarGlyph::secondary(palette()));
    int x = left;
    // Draws one piece of the detail line at `x` and moves `x` past it with a gap of 5. Each piece
    // is cut to the space still left, and an empty one adds no gap.
    const auto detail = [&](const QString &text, const QFont &font) {
        if (text.isEmpty() || x >= left + width)
            return;
        const QFontMetrics metrics(font);
        const QString shown = metrics.elidedText(PanelStyle::clipped(text), Qt::ElideRight, left + width - x);
        painter.setFont(font);
        painter.drawText(QRect(x, top, left + width - x, detailHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += metrics.horizontalAdvance(shown) + 5;
    };
    detail(commit.sha.left(7), m_fonts.sha);
    detail(commit.author, m_fonts.detail);
    detail(commit.date, m_fonts.detail);
    if (commit.refs.isEmpty())
        return;

    top += detailHeight + 1;
    const QFontMetrics chipMetrics(m_fonts.chip);
    painter.setFont(m_fonts.chip);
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
        // QRect::right() is the last pixel inside, hence the 1; the 4 is the gap. A chip at x 40
        // that is 38 wide ends at 77, and the next starts at 82.
        x = chip.right() + 1 + 4;
    }
}
