/*
 * Lays out a list item as a row: the marker first, then a column with the item's text and its
 * nested blocks. Each nested block becomes a PreviewBlockView, given the same style and ordinary
 * colour as the item.
 */
#include "Views/Preview/PreviewListItemView.h"

#include "Views/Preview/PreviewBlockView.h"
#include "Views/Preview/PreviewTextLabel.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewText.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

PreviewListItemView::PreviewListItemView(const PreviewListItem &item, const QString &marker, const PreviewStyle &style,
                                         const QColor &ordinary, QWidget *parent)
    : QWidget(parent)
{
    const QFont body = PreviewBlockView::systemFont(style.bodySize);
    const QColor secondary = style.color(PreviewInk::named(PreviewInk::Kind::secondary));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // Created without a parent; adding it to the row's layout makes this view its owner, as it
    // does for the widgets in the column.
    m_marker = new QLabel;
    m_marker->setTextFormat(Qt::PlainText);
    const qreal lineHeight = QFontMetricsF(body).height();
    // A set value, true or false, makes this a task item, and the marker text passed in is then
    // ignored.
    if (item.checked) {
        m_symbol = *item.checked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
        const QColor tint = *item.checked ? style.color(PreviewInk::named(PreviewInk::Kind::accent)) : secondary;
        // bodySize × 0.95 points, in pixels of a 96-dot-an-inch screen.
        const int side = int(std::lround(style.bodySize * 0.95 * 96.0 / 72.0));
        // A body size of 15 gives a side of 19.
        m_marker->setPixmap(SidebarGlyph::pixmap(m_symbol, side, tint, devicePixelRatioF()));
        // As tall as one line of body text with the box centred in it, so the box lines up with
        // the text's first line.
        m_marker->setFixedSize(side, int(std::ceil(lineHeight)));
        m_marker->setAlignment(Qt::AlignCenter);
        m_marker->setAccessibleName(*item.checked ? QStringLiteral("Done") : QStringLiteral("Not done"));
    } else {
        m_marker->setText(marker);
        m_marker->setFont(body);
        QPalette palette = m_marker->palette();
        palette.setColor(QPalette::WindowText, secondary);
        m_marker->setPalette(palette);
        // A minimum, not a fixed width, so a long number widens the marker instead of being cut.
        m_marker->setMinimumWidth(18);
        m_marker->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
    }
    row->addWidget(m_marker, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_text = new PreviewTextLabel(PreviewText::attributed(item.spans, style, body, false, ordinary));
    column->addWidget(m_text);
    for (const PreviewNode &child : item.children)
        column->addWidget(new PreviewBlockView(child, style, ordinary));
    // The stretch gives the column all the width the marker leaves.
    row->addLayout(column, 1);
}
