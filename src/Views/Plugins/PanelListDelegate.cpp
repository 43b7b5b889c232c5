/*
 * Paints one line of a panel list and works out the height that all lines of a model share.
 * `paint` moves `x` rightwards past the chevron and symbol, takes the badge's room off the right
 * edge, and gives the title and detail what is left between. Fonts and glyph pixmaps are cached in
 * mutable members, because painting is const and runs for each visible line.
 */
#include "Views/Plugins/PanelListDelegate.h"

#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

QString chevronSymbol(PanelListLine::Chevron chevron)
{
    return chevron == PanelListLine::Chevron::collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down");
}

} // namespace

// With the default metrics, a title height of 16 gives 16 + 2 * 3 = 22. If the model has details
// of height 13, it is 16 + 1 + 13 + 6 = 36, also for lines without one.
int PanelListDelegate::lineHeight(const QFont &base, const PanelListModel &model)
{
    const PanelListModel::Metrics metrics = model.metrics();
    int text = QFontMetrics(PanelStyle::callout(base)).height();
    if (model.hasDetails())
        text += 1 + QFontMetrics(PanelStyle::caption2(base)).height();
    return std::max(text, metrics.symbolSize) + 2 * metrics.verticalInset;
}

QSize PanelListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const PanelListModel *>(index.model());
    return QSize(0, model ? lineHeight(option.font, *model) : 0);
}

// Holds the styles of one font at a time. A call with another font replaces them, so the returned
// reference is good only until then.
const PanelListDelegate::Fonts &PanelListDelegate::fonts(const QFont &base) const
{
    if (!m_fonts || m_fonts->base != base) {
        const QFont title = PanelStyle::callout(base);
        const QFont detail = PanelStyle::caption2(base);
        const QFont badge = PanelStyle::badge(base);
        m_fonts.emplace(Fonts{base, title, detail, badge, QFontMetrics(title), QFontMetrics(detail), QFontMetrics(badge)});
    }
    return *m_fonts;
}

// The key holds all that changes the pixels, such as "chevron.right|9|ff808080|2", so a new colour
// or screen scale gets its own pixmap. Use the reference at once: a later insertion may move the
// entries.
const QPixmap &PanelListDelegate::glyph(const QString &symbol, int size, const QColor &colour, qreal ratio) const
{
    const QString key = symbol + u'|' + QString::number(size) + u'|' + QString::number(colour.rgba(), 16) + u'|'
        + QString::number(ratio);
    auto found = m_glyphs.find(key);
    if (found == m_glyphs.end())
        found = m_glyphs.insert(key, SidebarGlyph::pixmap(symbol, size, colour, ratio));
    return *found;
}

void PanelListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const PanelListModel *>(index.model());
    if (!model)
        return;
    const PanelListLine line = model->line(index.row());
    const PanelListModel::Metrics metrics = model->metrics();
    const QRect rect = option.rect;
    const QColor secondary = SidebarGlyph::secondary(option.palette);
    const qreal ratio = painter->device()->devicePixelRatioF();
    const auto drawGlyph = [&](const QString &symbol, int frame, int size, int left) {
        const QPixmap &drawn = glyph(symbol, size, secondary, ratio);
        painter->drawPixmap(QPoint(left + (frame - size) / 2, rect.top() + (rect.height() - size) / 2), drawn);
    };
    // The list paints its lines with one painter, so the pen and font set here are put back at the
    // end.
    painter->save();
    // With an indent of 10 and the default metrics, a chevron takes 10 + 6 and puts the symbol at
    // 26; the symbol takes 14 + 6 and puts the title at 46.
    int x = rect.left() + line.indent;
    if (line.chevron != PanelListLine::Chevron::none) {
        if (line.chevron != PanelListLine::Chevron::blank)
            drawGlyph(chevronSymbol(line.chevron), chevronFrame, chevronSize, x);
        x += chevronFrame + metrics.spacing;
    }
    if (line.symbol) {
        drawGlyph(*line.symbol, metrics.symbolFrame, metrics.symbolSize, x);
        x += metrics.symbolFrame + metrics.spacing;
    }
    const Fonts &styles = fonts(option.font);
    int textRight = rect.right() - metrics.trailingInset;
    if (line.badge && !line.badge->isEmpty()) {
        const QFontMetrics &measure = styles.badgeMetrics;
        // A long badge is cut at a third of the line, which leaves the title room.
        const QString badge = measure.elidedText(PanelStyle::clipped(*line.badge), Qt::ElideRight, rect.width() / 3);
        const int width = measure.horizontalAdvance(badge);
        painter->setFont(styles.badge);
        painter->setPen(PanelStyle::tint(line.badgeTint, option.palette));
        painter->drawText(QRect(textRight - width + 1, rect.top(), width, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, badge);
        textRight -= width + badgeGap;
    }
    // In a very narrow list the badge and symbols can pass each other, which would make this
    // negative.
    const int width = std::max(0, textRight - x + 1);
    const QFont &titleFont = styles.title;
    const QFontMetrics &titleMetrics = styles.titleMetrics;
    const QFont &detailFont = styles.detail;
    const QFontMetrics &detailMetrics = styles.detailMetrics;
    // Measured per line, so a title without a detail is centred alone in a taller line.
    const int block = titleMetrics.height() + (line.detail ? 1 + detailMetrics.height() : 0);
    int y = rect.top() + (rect.height() - block) / 2;
    painter->setFont(titleFont);
    painter->setPen(SidebarGlyph::primary(option.palette));
    painter->drawText(QRect(x, y, width, titleMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      titleMetrics.elidedText(PanelStyle::clipped(line.title), Qt::ElideRight, width));
    if (line.detail) {
        y += titleMetrics.height() + 1;
        painter->setFont(detailFont);
        painter->setPen(secondary);
        painter->drawText(QRect(x, y, width, detailMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          detailMetrics.elidedText(PanelStyle::clipped(*line.detail), Qt::ElideRight, width));
    }
    painter->restore();
}
