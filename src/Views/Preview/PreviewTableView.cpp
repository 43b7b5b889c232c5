/*
 * Builds the widgets of a table once, in the constructor; afterwards only the copy button is
 * placed, shown and hidden. Each cell becomes an unwrapped label in a grid, and the grid's holder
 * goes into a side scroller that fills the view. The button is a child of the view, not of the
 * scroller, so it stays in its corner while the table moves sideways.
 */
#include "Views/Preview/PreviewTableView.h"

#include "Views/Preview/PreviewBar.h"
#include "Views/Preview/PreviewBlockView.h"
#include "Views/Preview/PreviewCopyBlockButton.h"
#include "Views/Preview/PreviewSideScroller.h"
#include "Views/Preview/PreviewTextLabel.h"

#include "Core/Preview/PreviewText.h"

#include <QGridLayout>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

PreviewTextLabel *tableCell(const PreviewTable::Cell &spans, const PreviewStyle &style, bool bold,
                            const QColor &ordinary)
{
    auto *cell = new PreviewTextLabel(
        PreviewText::attributed(spans, style, PreviewBlockView::systemFont(style.bodySize), bold, ordinary));
    cell->setWraps(false);
    cell->setSelectable(false);
    return cell;
}

} // namespace

PreviewTableView::PreviewTableView(const PreviewTable &table, const PreviewStyle &style, const QColor &ordinary,
                                   QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *gridHolder = new QWidget;
    m_grid = new QGridLayout(gridHolder);
    m_grid->setContentsMargins(0, 4, 0, 4);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(7);
    // The holder stays at the grid's size hint, so columns are not squeezed to the page's width.
    m_grid->setSizeConstraint(QLayout::SetFixedSize);
    const int columns = table.columnCount();
    const Qt::Alignment cellAlignment = Qt::AlignLeading | Qt::AlignTop;
    int row = 0;
    if (!table.headers.isEmpty()) {
        // With three columns and two headers, c = 2 lies past the end of the list and gets an
        // empty cell.
        for (int c = 0; c < columns; ++c)
            m_grid->addWidget(tableCell(c < table.headers.size() ? table.headers[c] : PreviewTable::Cell(), style,
                                        true, ordinary),
                              row, c, cellAlignment);
        ++row;
        auto *divider = new PreviewBar(Qt::Horizontal, 1, style.color(PreviewInk::named(PreviewInk::Kind::border)));
        // A divider as wide as nothing, so that spanning the grid never widens a column.
        divider->setMinimumWidth(0);
        m_grid->addWidget(divider, row, 0, 1, std::max(columns, 1));
        ++row;
    }
    // Body rows start at grid row 2 below a header and its divider, or at 0 without them.
    for (const QList<PreviewTable::Cell> &cells : table.rows) {
        for (int c = 0; c < columns; ++c)
            m_grid->addWidget(tableCell(c < cells.size() ? cells[c] : PreviewTable::Cell(), style, false, ordinary),
                              row, c, cellAlignment);
        ++row;
    }
    m_area = new PreviewSideScroller(gridHolder);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_area);

    // The lambda holds its own copy of the table, since the constructor's argument may be gone
    // when the button is pressed.
    m_copyButton = new PreviewCopyBlockButton([table] { return table.markdown(); }, QStringLiteral("Copy table"),
                                              style, this);
    m_copyButton->hide();
}

void PreviewTableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The corner is worked out for left-to-right and then mirrored if needed: in a view 300 wide,
    // a button 24 wide sits at x = 276, or at 0 in a right-to-left layout.
    const QRect corner(QPoint(width() - m_copyButton->width(), 2), m_copyButton->size());
    m_copyButton->setGeometry(QStyle::visualRect(layoutDirection(), rect(), corner));
    m_copyButton->raise();
}

void PreviewTableView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void PreviewTableView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void PreviewTableView::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_copyButton->setVisible(hovering);
}
