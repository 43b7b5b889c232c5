/*
 * Paints a catalogue row by hand: a title line, a wrapped description, a button, and a small
 * bottom line with details and a spinner while installing. Measuring, painting and hit-testing
 * share the same helpers for the button's rectangle, and the first two also share the fonts and
 * the text width, so what is reserved, drawn and clickable agrees. The button is only a picture:
 * editorEvent() compares the mouse position with its rectangle and emits installRequested() with
 * the row number.
 */
#include "Views/Plugins/PluginCatalogRowDelegate.h"

#include "Views/Plugins/PluginCatalogRows.h"
#include "Views/Plugins/PluginSheetText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

using namespace PluginSheetText;

namespace {

constexpr int horizontalMargin = 8;
constexpr int verticalMargin = 5;
constexpr int buttonGap = 12;
// Long descriptions wrap at words, and a word wider than the line anywhere.
constexpr int wrapFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

QString text(const QModelIndex &index, int role)
{
    return index.data(role).toString();
}

} // namespace

struct PluginCatalogRowDelegate::Fonts {
    QFont title;
    QFont caption;
    QFont caption2;
};

// The view is also the parent, so the delegate is deleted along with the view it refers to.
PluginCatalogRowDelegate::PluginCatalogRowDelegate(QAbstractItemView &view) : QStyledItemDelegate(&view), m_view(view) {}

// The fonts are derived anew on each call, so a change of the view's font needs no cache to be
// cleared.
PluginCatalogRowDelegate::Fonts PluginCatalogRowDelegate::fonts() const
{
    const QFont base = m_view.font();
    return {textFont(base, Size::body, true), textFont(base, Size::caption), textFont(base, Size::caption2)};
}

// The button is right-aligned and at least 72 wide. QRect::right() is the last pixel inside, hence
// the + 1: in a row from 0 to 399, a 72 wide button starts at 399 - 8 - 72 + 1 = 320 and ends at
// 391, which leaves the margin of 8. A longer button title widens it to the left and so narrows
// the text.
QRect PluginCatalogRowDelegate::buttonRect(const QRect &row, const QModelIndex &index) const
{
    const QFontMetrics metrics(m_view.font());
    const QSize size(std::max(72, metrics.horizontalAdvance(text(index, PluginCatalogRows::buttonTitle)) + 24),
                     metrics.height() + 10);
    return QRect(row.right() - horizontalMargin - size.width() + 1, row.top() + verticalMargin, size.width(), size.height());
}

// In a 400 wide row with a button at 320, the text gets 320 - 12 - 0 - 8 = 300. The floor of 40
// keeps the wrapping width positive in a very narrow row.
int PluginCatalogRowDelegate::textWidth(const QRect &row, const QModelIndex &index) const
{
    return std::max(40, buttonRect(row, index).left() - buttonGap - row.left() - horizontalMargin);
}

QSize PluginCatalogRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Fonts shown = fonts();
    // The width comes from the viewport, so a hint holds only for the viewport width it was
    // computed at. The height can be 0 because the helpers read only the row's horizontal edges
    // and its top.
    const QRect row(0, 0, std::max(200, m_view.viewport()->width()), 0);
    const int width = textWidth(row, index);
    // The huge height is no real limit; it leaves the width alone to decide where the text wraps.
    const int description = QFontMetrics(shown.caption)
                                .boundingRect(QRect(0, 0, width, 1 << 20), wrapFlags, text(index, PluginCatalogRows::description))
                                .height();
    // The bottom line goes below whichever ends lower, text or button. With a title of 16, a
    // description of 14 and a button of 26, this is max(16 + 2 + 14, 26) = 32. These gaps are
    // repeated in paint() and must change together with it.
    const int top = std::max(QFontMetrics(shown.title).height() + 2 + description, buttonRect(row, index).height());
    Q_UNUSED(option);
    return {row.width(), verticalMargin + top + 6 + QFontMetrics(shown.caption2).height() + verticalMargin};
}

void PluginCatalogRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Fonts shown = fonts();
    const QPalette &palette = option.palette;
    const QRect row = option.rect;
    const int left = row.left() + horizontalMargin;
    const int width = textWidth(row, index);
    // The painter is shared with the rest of the view, so the clip, fonts, pens, render hint and
    // opacity set below are undone by the restore at the end.
    painter->save();
    painter->setClipRect(row);

    // The title line: the title, "v" and the version, and the seal of a verified publisher.
    int y = row.top() + verticalMargin;
    const QFontMetrics titleMetrics(shown.title);
    const QFontMetrics captionMetrics(shown.caption);
    const QFontMetrics caption2Metrics(shown.caption2);
    const QString version = text(index, PluginCatalogRows::version);
    const int versionWidth = captionMetrics.horizontalAdvance(version);
    const QString verified = index.data(PluginCatalogRows::verified).toBool() ? PluginCatalogRowDelegate::tr("Verified") : QString();
    // The seal is a square as high as its text, followed by a gap of 4.
    const int verifiedWidth = verified.isEmpty() ? 0 : caption2Metrics.height() + 4 + caption2Metrics.horizontalAdvance(verified);
    // Only the title gives way when space is short. The 12 covers the two gaps of 6: a width of
    // 300 with a version of 40 and no seal leaves 248 for the title.
    const QString title = titleMetrics.elidedText(oneLine(text(index, PluginCatalogRows::title)), Qt::ElideRight,
                                                  std::max(20, width - versionWidth - verifiedWidth - 12));
    painter->setFont(shown.title);
    painter->setPen(colour(palette, Tone::primary));
    painter->drawText(QPoint(left, y + titleMetrics.ascent()), title);
    int x = left + titleMetrics.horizontalAdvance(title) + 6;
    // One baseline for all three fonts makes their different sizes sit on the same line.
    const int baseline = y + titleMetrics.ascent();
    painter->setFont(shown.caption);
    painter->setPen(colour(palette, Tone::secondary));
    painter->drawText(QPoint(x, baseline), version);
    x += versionWidth + 6;
    if (!verified.isEmpty()) {
        const int side = caption2Metrics.height();
        const QColor blue = colour(palette, Tone::blue);
        painter->drawPixmap(QRect(x, baseline - caption2Metrics.ascent(), side, side),
                            symbolPixmap(QStringLiteral("checkmark.seal.fill"), blue, side, painter->device()->devicePixelRatioF()));
        painter->setFont(shown.caption2);
        painter->setPen(blue);
        painter->drawText(QPoint(x + side + 4, baseline), verified);
    }
    y += titleMetrics.height() + 2;

    // The description, on as many lines as it needs.
    painter->setFont(shown.caption);
    painter->setPen(colour(palette, Tone::secondary));
    const QString description = text(index, PluginCatalogRows::description);
    // The width and flags equal those in sizeHint(), so the text wraps into the height reserved
    // for it.
    const QRect descriptionRect = captionMetrics.boundingRect(QRect(left, y, width, 1 << 20), wrapFlags, description);
    painter->drawText(QRect(left, y, width, descriptionRect.height()), wrapFlags, description);

    // The button.
    QStyleOptionButton button;
    button.initFrom(&m_view);
    button.rect = buttonRect(row, index);
    button.text = text(index, PluginCatalogRows::buttonTitle);
    // This replaces the state that initFrom() took from the whole view, such as focus or hover,
    // which says nothing about this row's button.
    button.state = QStyle::State_Raised;
    if (index.data(PluginCatalogRows::buttonEnabled).toBool())
        button.state |= QStyle::State_Enabled;
    else
        button.palette.setCurrentColorGroup(QPalette::Disabled);
    m_view.style()->drawControl(QStyle::CE_PushButton, &button, painter, &m_view);

    // What the release may do, its size and the spinner.
    const int top = std::max(y + descriptionRect.height() - row.top(), button.rect.bottom() + 1 - row.top());
    // Here `top` already includes the upper margin, unlike its namesake in sizeHint(), so no
    // margin is added again.
    const int detailBaseline = row.top() + top + 6 + caption2Metrics.ascent();
    painter->setFont(shown.caption2);
    x = left;
    const bool requirement = index.data(PluginCatalogRows::hasRequirement).toBool();
    if (requirement) {
        const int side = caption2Metrics.height();
        painter->drawPixmap(QRect(x, detailBaseline - caption2Metrics.ascent(), side, side),
                            symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), colour(palette, Tone::orange), side,
                                         painter->device()->devicePixelRatioF()));
        x += side + 4;
    }
    painter->setPen(colour(palette, requirement ? Tone::orange : Tone::tertiary));
    // The detail gets at most half the text width, which keeps room for the size and the spinner
    // after it.
    const QString detail = caption2Metrics.elidedText(oneLine(text(index, PluginCatalogRows::detail)), Qt::ElideRight, width / 2);
    painter->drawText(QPoint(x, detailBaseline), detail);
    x += caption2Metrics.horizontalAdvance(detail) + 10;
    painter->setPen(colour(palette, Tone::tertiary));
    const QString size = text(index, PluginCatalogRows::size);
    painter->drawText(QPoint(x, detailBaseline), size);
    x += caption2Metrics.horizontalAdvance(size) + 10;
    if (index.data(PluginCatalogRows::installing).toBool()) {
        const int side = caption2Metrics.height();
        // The spinner follows the size text, and its arc is inset by 1 so that the thick pen stays
        // within the square.
        const QRectF spinner(x, detailBaseline - caption2Metrics.ascent(), side, side);
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(colour(palette, Tone::secondary), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, and negative ones run clockwise. Each
        // phase turns the 270 degree arc by 30 degrees, so phase 3 starts at -90 and 12 phases
        // make a full turn.
        painter->drawArc(spinner.adjusted(1, 1, -1, -1), -m_phase * 30 * 16, 270 * 16);
    }

    // A hairline between rows.
    painter->setPen(colour(palette, Tone::tertiary).lighter(130));
    painter->setOpacity(0.35);
    // QRect::bottom() is the last pixel row inside the rectangle, so the line falls within the
    // clip.
    painter->drawLine(row.left() + horizontalMargin, row.bottom(), row.right() - horizontalMargin, row.bottom());
    painter->restore();
}

bool PluginCatalogRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    // Returning true consumes the release that triggers an install. Other events, a release on a
    // disabled button among them, go to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && buttonRect(option.rect, index).contains(mouse->position().toPoint())
            && index.data(PluginCatalogRows::buttonEnabled).toBool()) {
            emit installRequested(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
