/*
 * Lays out, scrolls and paints diff rows as two wrapped text columns with a strip between them,
 * and turns clicks into block or arrow signals. New rows, settings or a changed merge offer drop
 * the layout; ensureLayout rebuilds m_tops the next time a row's place is needed, and painting,
 * hit testing and scrolling read that one table. Its positions are content coordinates, which
 * differ from viewport coordinates by the scroll bar's value. Measuring and drawing share layOut,
 * so a row is as tall as the text painted in it.
 */
#include "Views/DiffRowsView.h"

#include "Core/Settings/AppSettings.h"
#include "Platform/Icons.h"

#include <QEasingCurve>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// The platform's red and green of the toolkit the diff was drawn with; the theme has none.
const QColor removedColour(0xff, 0x3b, 0x30);
const QColor addedColour(0x28, 0xcd, 0x41);

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

// Tabs and other control characters fail, as does anything beyond ASCII, since their width need
// not be one glyph's.
bool isPlainAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() >= 0x20 && unit.unicode() < 0x7f; });
}

// Zero counts as one digit.
qsizetype digits(qsizetype number)
{
    return QString::number(number).size();
}

QString arrowHelp(const QString &direction)
{
    return direction == QStringLiteral("left")
        ? QStringLiteral("Replace this in the left file with the right file's version")
        : QStringLiteral("Replace this in the right file with the left file's version");
}

} // namespace

DiffRowsView::DiffRowsView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // Lines wrap inside their column, so there is nothing to reach by scrolling sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(false);
    applySettings();
}

// Row ids stored here are later used as indexes into m_rows and m_tops, so a row's id must equal
// its position in the vector. m_current is left alone, so the caller adjusts it when blocks
// disappear.
void DiffRowsView::setRows(std::vector<DiffRow> rows)
{
    m_rows = std::move(rows);
    m_firstRows.clear();
    m_widestNumber = 0;
    for (const DiffRow &row : m_rows) {
        for (const std::optional<DiffLine> &side : {row.left, row.right})
            if (side)
                m_widestNumber = std::max(m_widestNumber, side->number);
        // Block numbers may skip: block 2 on an empty table grows it to three entries, and -1
        // marks those that no row has claimed.
        if (row.block && *row.block >= qsizetype(m_firstRows.size()))
            m_firstRows.resize(*row.block + 1, -1);
        if (row.block && m_firstRows[*row.block] < 0)
            m_firstRows[*row.block] = row.id;
    }
    invalidateLayout();
}

// The offer widens the middle column from 1 to 40 pixels and raises the least height of rows with
// arrows, so wrapping and tops must be measured again.
void DiffRowsView::setOffersMerges(bool offers)
{
    if (offers == m_offersMerges)
        return;
    m_offersMerges = offers;
    invalidateLayout();
}

// Only tints depend on the current block, so a repaint is enough and the layout stays valid.
void DiffRowsView::setCurrent(qsizetype block)
{
    if (block == m_current)
        return;
    m_current = block;
    viewport()->update();
}

void DiffRowsView::applySettings()
{
    const AppSettings &settings = AppSettings::shared();
    m_theme = settings.currentTheme();
    m_font = settings.editorFont();
    m_gapFont = m_font;
    m_gapFont.setItalic(true);
    const QFontMetricsF metrics(m_font);
    // The floor of one pixel keeps the measures derived from the font above zero.
    m_glyphWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max<qreal>(1, metrics.lineSpacing());
    m_tabWidth = m_glyphWidth * settings.effectiveTabWidth();
    // QFontInfo describes the font actually matched, which may differ from the one requested; the
    // counting shortcut in textHeight relies on the real one.
    m_fixedPitch = QFontInfo(m_font).fixedPitch();
    invalidateLayout();
}

qsizetype DiffRowsView::blockCount() const
{
    return qsizetype(m_firstRows.size());
}

std::optional<qsizetype> DiffRowsView::firstRow(qsizetype block) const
{
    if (block < 0 || block >= blockCount() || m_firstRows[block] < 0)
        return std::nullopt;
    return m_firstRows[block];
}

// Both halves share what the middle leaves: a viewport of 841 gives 420 each with the plain line,
// 400.5 with the merge strip.
qreal DiffRowsView::columnWidth() const
{
    return std::max<qreal>(1, (viewport()->width() - middleWidth()) / 2);
}

// Room for at least three digits, so short files keep a steady column. With 8-pixel glyphs, a
// widest number of 1234 gives 4 * 8 + 18 = 50.
qreal DiffRowsView::numberColumnWidth() const
{
    return m_glyphWidth * qreal(std::max<qsizetype>(3, digits(m_widestNumber))) + numberPadding;
}

qreal DiffRowsView::textWidth() const
{
    return std::max<qreal>(1, columnWidth() - numberColumnWidth());
}

// m_tops has one entry more than there are rows, so the next entry closes the last row too. An
// index outside the rows gives an empty rectangle.
QRectF DiffRowsView::rowRect(qsizetype row) const
{
    ensureLayout();
    if (row < 0 || row + 1 >= qsizetype(m_tops.size()))
        return {};
    return {0, m_tops[row], qreal(viewport()->width()), m_tops[row + 1] - m_tops[row]};
}

// The first top beyond y belongs to the following row, hence the step back. With tops 0, 20, 50, a
// y of 20 finds index 2 and returns row 1; 50 is already past the content and returns nothing.
std::optional<qsizetype> DiffRowsView::rowAt(qreal y) const
{
    ensureLayout();
    if (m_tops.size() < 2 || y < 0 || y >= m_tops.back())
        return std::nullopt;
    return qsizetype(std::upper_bound(m_tops.cbegin(), m_tops.cend(), y) - m_tops.cbegin()) - 1;
}

bool DiffRowsView::carriesArrows(const DiffRow &row) const
{
    return m_offersMerges && row.block && firstRow(*row.block) == row.id;
}

// The left arrow starts 1 pixel below the row's top and the right one 13 below, after 11 pixels of
// arrow and 1 of space. paintMiddle draws at the same offsets, so change both together or clicks
// will miss the icons.
std::optional<QRectF> DiffRowsView::arrowRect(qsizetype row, const QString &direction) const
{
    if (row < 0 || row >= qsizetype(m_rows.size()) || !carriesArrows(m_rows[row]))
        return std::nullopt;
    ensureLayout();
    const qreal top = m_tops[row] + 1 + (direction == QStringLiteral("left") ? 0 : arrowHeight + 1);
    return QRectF(columnWidth() + (middleWidth() - arrowWidth) / 2, top, arrowWidth, arrowHeight);
}

void DiffRowsView::invalidateLayout()
{
    m_laidOutWidth = -1;
    viewport()->update();
}

// Lets const queries such as rowRect measure on demand. A call may therefore replace m_tops and
// move the scroll range, so values read from either before it can be stale.
void DiffRowsView::ensureLayout() const
{
    if (m_laidOutWidth != viewport()->width())
        const_cast<DiffRowsView *>(this)->relayout();
}

void DiffRowsView::relayout()
{
    // Recorded before measuring, because setting the scroll range below can show or hide the bar
    // and resize the viewport; resizeEvent then compares the new width with the one these tops
    // were measured at.
    m_laidOutWidth = viewport()->width();
    m_tops.assign(1, 0);
    m_tops.reserve(m_rows.size() + 1);
    for (const DiffRow &row : m_rows)
        m_tops.push_back(m_tops.back() + rowHeight(row));
    updateScrollRange();
    viewport()->update();
}

void DiffRowsView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int height = viewport()->height();
    // Rounded up so the last fraction of a pixel can be reached: content of 1000.4 in a viewport
    // of 300 scrolls to 701. Content that fits leaves the range at 0.
    bar->setRange(0, std::max(0, int(std::ceil(m_tops.back())) - height));
    bar->setPageStep(std::max(1, height));
    bar->setSingleStep(std::max(1, int(m_lineHeight)));
}

// The taller side sets the height, and an absent side counts as one empty line.
qreal DiffRowsView::rowHeight(const DiffRow &row) const
{
    if (row.kind == DiffRow::Kind::gap)
        return QFontMetricsF(m_gapFont).lineSpacing() + 2 * gapVerticalMargin;
    qreal height = std::max(textHeight(row.left ? row.left->text : QString()),
                            textHeight(row.right ? row.right->text : QString()));
    // Two 11-pixel arrows, 1 pixel between them and 1 at either end need 25, which can exceed a
    // single line of text.
    if (carriesArrows(row))
        height = std::max(height, 2 * arrowHeight + 1 + 2);
    return height;
}

// The result is a whole number of line heights, at least one. With 8-pixel glyphs and 400 pixels
// of width, 49 characters take the shortcut (393), while 50 come to 401 and are laid out in full.
qreal DiffRowsView::textHeight(const QString &text) const
{
    const qreal width = textWidth();
    if (text.isEmpty())
        return m_lineHeight;
    // Most lines fit: they are measured, not laid out; in a fixed-pitch font a line of printable
    // ASCII is measured by counting (with a pixel to spare, so that rounding never hides a wrap).
    const bool fits = m_fixedPitch && isPlainAscii(text)
        ? qreal(text.size()) * m_glyphWidth + 1 <= width
        : !text.contains(QLatin1Char('\t')) && QFontMetricsF(m_font).horizontalAdvance(text) <= width;
    if (fits)
        return m_lineHeight;
    QTextLayout layout(text, m_font);
    return qreal(std::max(1, layOut(layout))) * m_lineHeight;
}

// Lines are placed at multiples of m_lineHeight rather than at their own heights, which is what
// lets textHeight multiply the count. The break falls inside a word when the word alone is too
// wide.
int DiffRowsView::layOut(QTextLayout &layout) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(m_tabWidth);
    layout.setTextOption(option);
    const qreal width = textWidth();
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines * m_lineHeight));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// A row without a block never equals m_current, so it gets the ordinary tint.
double DiffRowsView::emphasis(const DiffRow &row) const
{
    return m_offersMerges && row.block == m_current ? currentTint : tint;
}

void DiffRowsView::scrollToBlock(qsizetype block, bool animated)
{
    const std::optional<qsizetype> row = firstRow(block);
    if (!row)
        return;
    // Must come before the bar's limits are read: rowRect lays out stale rows, and that sets the
    // range used for clamping.
    const QRectF rect = rowRect(*row);
    QScrollBar *bar = verticalScrollBar();
    // A row centred at 1000 in a viewport of 300 asks for 850; rows near either end stop at the
    // bar's limit instead of being centred.
    const int target = std::clamp(int(std::lround(rect.center().y() - viewport()->height() / 2.0)), bar->minimum(),
                                  bar->maximum());
    // A glide still running would keep writing to the bar and override the new target. The
    // animation deletes itself on stopping, and the QPointer then turns null.
    if (m_scroll)
        m_scroll->stop();
    if (!animated) {
        bar->setValue(target);
        return;
    }
    m_scroll = new QPropertyAnimation(bar, "value", this);
    m_scroll->setDuration(scrollMilliseconds);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- Drawing ------------------------------------------------------------------------------------

void DiffRowsView::paintEvent(QPaintEvent *)
{
    // Brings tops and scroll range up to date before the offset is read from the bar.
    ensureLayout();
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_theme.background);
    const qreal offset = verticalScrollBar()->value();
    const std::optional<qsizetype> first = rowAt(offset);
    if (!first)
        return;
    const qreal bottom = offset + viewport()->height();
    // Starts at the row under the top edge and ends at the first one that begins at or below the
    // bottom edge, so cost follows the visible rows, not the diff's length.
    for (qsizetype index = *first; index < qsizetype(m_rows.size()) && m_tops[index] < bottom; ++index) {
        QRectF rect = rowRect(index);
        rect.translate(0, -offset);
        const DiffRow &row = m_rows[index];
        if (row.kind == DiffRow::Kind::gap)
            paintGap(painter, row, rect);
        else
            paintRow(painter, row, rect);
    }
}

void DiffRowsView::paintRow(QPainter &painter, const DiffRow &row, const QRectF &rect) const
{
    const qreal column = columnWidth();
    const QRectF left(rect.x(), rect.y(), column, rect.height());
    const QRectF middle(left.right(), rect.y(), middleWidth(), rect.height());
    const QRectF right(middle.right(), rect.y(), column, rect.height());
    const bool leftTinted = row.kind == DiffRow::Kind::changed || row.kind == DiffRow::Kind::removed;
    const bool rightTinted = row.kind == DiffRow::Kind::changed || row.kind == DiffRow::Kind::added;
    // An absent side gets this shade whatever the row's kind, which sets filler apart from a line
    // that is present but empty.
    const QColor absent = withOpacity(m_theme.gutterBackground, absentSideOpacity);
    if (!row.left)
        painter.fillRect(left, absent);
    else if (leftTinted)
        painter.fillRect(left, withOpacity(removedColour, emphasis(row)));
    if (!row.right)
        painter.fillRect(right, absent);
    else if (rightTinted)
        painter.fillRect(right, withOpacity(addedColour, emphasis(row)));
    paintCell(painter, row.left, left);
    paintMiddle(painter, row, middle);
    paintCell(painter, row.right, right);
}

// The number sits in a box one line high, so beside a wrapped line it stays level with the first
// part. Its right edge ends 8 pixels before the text.
void DiffRowsView::paintCell(QPainter &painter, const std::optional<DiffLine> &line, const QRectF &rect) const
{
    if (!line)
        return;
    const qreal numberWidth = numberColumnWidth();
    painter.setFont(m_font);
    painter.setPen(m_theme.gutterForeground);
    painter.drawText(QRectF(rect.x(), rect.y(), numberWidth - numberMargin, m_lineHeight),
                     Qt::AlignRight | Qt::AlignTop, QString::number(line->number));
    painter.setPen(m_theme.foreground);
    paintText(painter, line->text, QPointF(rect.x() + numberWidth, rect.y()));
}

void DiffRowsView::paintText(QPainter &painter, const QString &text, const QPointF &at) const
{
    if (text.isEmpty())
        return;
    QTextLayout layout(text, m_font);
    layOut(layout);
    layout.draw(&painter, at);
}

// Rows without arrows fill the whole strip, so a current block reads as one continuous bar. The
// row with arrows is highlighted just behind them, 25 pixels deep, and keeps the background below
// that.
void DiffRowsView::paintMiddle(QPainter &painter, const DiffRow &row, const QRectF &rect) const
{
    const bool isCurrent = m_offersMerges && row.block == m_current;
    if (!carriesArrows(row)) {
        painter.fillRect(rect, isCurrent ? withOpacity(palette().color(QPalette::Highlight), 0.35) : m_theme.indentGuide);
        return;
    }
    if (isCurrent)
        painter.fillRect(QRectF(rect.x(), rect.y(), rect.width(), 2 * arrowHeight + 1 + 2),
                         withOpacity(palette().color(QPalette::Highlight), 0.18));
    const qreal x = rect.x() + (rect.width() - arrowWidth) / 2;
    const QRectF upper(x, rect.y() + 1, arrowWidth, arrowHeight);
    Icons::icon(QStringLiteral("arrow.left")).paint(&painter, upper.toAlignedRect(), Qt::AlignCenter);
    Icons::icon(QStringLiteral("arrow.right"))
        .paint(&painter, upper.translated(0, arrowHeight + 1).toAlignedRect(), Qt::AlignCenter);
}

void DiffRowsView::paintGap(QPainter &painter, const DiffRow &row, const QRectF &rect) const
{
    painter.fillRect(rect, m_theme.gutterBackground);
    painter.setFont(m_gapFont);
    painter.setPen(m_theme.gutterForeground);
    const QFontMetricsF metrics(m_gapFont);
    const QRectF inner = rect.adjusted(gapMargin, gapVerticalMargin, -gapMargin, -gapVerticalMargin);
    const QString ellipsis = QStringLiteral("⋯");
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, ellipsis);
    if (!row.heading || row.heading->isEmpty())
        return;
    // The heading starts after the ellipsis and is cut at the right edge; the width is held at
    // zero or more for very narrow views.
    const qreal start = metrics.horizontalAdvance(ellipsis) + gapSpacing;
    const QRectF headingRect = inner.adjusted(start, 0, 0, 0);
    painter.drawText(headingRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(*row.heading, Qt::ElideRight, std::max<qreal>(0, headingRect.width())));
}

// --- Input --------------------------------------------------------------------------------------

QPointF DiffRowsView::contentPoint(const QPoint &viewportPoint) const
{
    return QPointF(viewportPoint) + QPointF(0, verticalScrollBar()->value());
}

// The point must be in content coordinates, as arrowRect's results are.
std::optional<QString> DiffRowsView::arrowAt(qsizetype row, const QPointF &point) const
{
    for (const QString &direction : {QStringLiteral("left"), QStringLiteral("right")})
        if (const std::optional<QRectF> rect = arrowRect(row, direction); rect && rect->contains(point))
            return direction;
    return std::nullopt;
}

void DiffRowsView::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = contentPoint(event->position().toPoint());
    const std::optional<qsizetype> row = rowAt(point.y());
    // Other buttons, empty space and rows outside a change block go to the base class, so no
    // signal is sent for them.
    if (event->button() != Qt::LeftButton || !row || !m_rows[*row].block) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype block = *m_rows[*row].block;
    if (const std::optional<QString> direction = arrowAt(*row, point))
        emit arrowClicked(block, *direction);
    else
        emit blockClicked(block);
    event->accept();
}

// Tooltips are found by position because the arrows are painted, not widgets. Away from an arrow
// the event is still consumed, and a tip left from one is hidden.
bool DiffRowsView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPointF point = contentPoint(help->pos());
        const std::optional<qsizetype> row = rowAt(point.y());
        const std::optional<QString> direction = row ? arrowAt(*row, point) : std::nullopt;
        if (direction)
            QToolTip::showText(help->globalPos(), arrowHelp(*direction), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void DiffRowsView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Rows wrap anew only when the width changed; a new height only moves the scroll range.
    if (m_laidOutWidth == viewport()->width())
        updateScrollRange();
    else if (isVisible())
        relayout();
}

void DiffRowsView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // The current block's strip is painted with the palette's highlight colour, which affects no
    // sizes.
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}
