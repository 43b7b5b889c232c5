/*
 * Draws the two kinds of rows in the results list and turns mouse clicks on them into signals. The
 * model's isFile decides which kind a row is, and the m_showsTicks callback is asked anew at each
 * paint, click and tooltip, so tick boxes can come and go without telling the delegate. checkRect
 * is the one source of the box's place, which keeps the drawn box, its click area and its tooltip
 * area together. Nothing is changed here: tickClicked and resultClicked leave the action to
 * whoever is connected.
 */
#include "Views/Sidebar/SearchResultDelegate.h"

#include "Views/Sidebar/SearchResultsModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>

namespace {

constexpr int horizontalInset = 8;
constexpr int spacing = 6;

QFont monospaced(const QFont &base, int points)
{
    // Family comes from the system's fixed font; of the view's font only the style strategy is
    // carried over.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(points);
    font.setStyleStrategy(base.styleStrategy());
    return font;
}

QFont fileNameFont(const QFont &base)
{
    QFont font = base;
    font.setPointSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

Qt::CheckState checkState(SearchResultCheck check)
{
    // Off leaves the switch by break, so the final return also covers a number outside the enum,
    // which is possible because paint casts the value from an int.
    switch (check) {
    case SearchResultCheck::on:
        return Qt::Checked;
    case SearchResultCheck::mixed:
        return Qt::PartiallyChecked;
    case SearchResultCheck::off:
        break;
    }
    return Qt::Unchecked;
}

} // namespace

SearchResultDelegate::SearchResultDelegate(const SearchResultsModel &model, std::function<bool()> showsTicks,
                                           QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_showsTicks(std::move(showsTicks))
{
}

QRect SearchResultDelegate::checkRect(const QStyleOptionViewItem &option) const
{
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    // Centred in the row: with a 22 pixel row and a 14 pixel box, the box starts (22 - 14) / 2 = 4
    // pixels below the top.
    const int top = option.rect.top() + (option.rect.height() - side) / 2;
    return QRect(option.rect.left() + horizontalInset, top, side, side);
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Asked for every row the view lays out: the fonts are resolved once per font of the view.
    if (!m_rowHeights || m_rowHeights->font != option.font) {
        // File rows stand apart from the results above them; result rows sit close.
        const int file = QFontMetrics(fileNameFont(option.font)).height() + 8;
        const int result = QFontMetrics(monospaced(option.font, 11)).height() + 2;
        // The floors keep rows from getting cramped: a result font 12 pixels high gives 12 + 2 =
        // 14, which is raised to 18. The font is stored with the heights so that a changed view
        // font is noticed on the next call.
        m_rowHeights = RowHeights{option.font, std::max(file, 22), std::max(result, 18)};
    }
    // The width is nominal, since paint shortens the text to the row's real width.
    return QSize(100, m_model.isFile(index) ? m_rowHeights->file : m_rowHeights->result);
}

void SearchResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    painter->save();
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(option.palette.window().color().lightness() > 128 ? 185 : 60));
    QRect content = option.rect.adjusted(horizontalInset, 0, -horizontalInset, 0);
    if (m_showsTicks()) {
        QStyleOptionButton box;
        box.rect = checkRect(option);
        box.state = QStyle::State_Enabled;
        const Qt::CheckState state = checkState(SearchResultCheck(index.data(SearchResultsModel::checkRole).toInt()));
        // State_NoChange is how a style is told to draw the partly ticked look.
        box.state |= state == Qt::Checked ? QStyle::State_On : state == Qt::PartiallyChecked ? QStyle::State_NoChange : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
        // QRect::right() is the last pixel inside the box, hence the + 1: a 14 pixel box at 8 ends
        // at 21, so the text starts at 21 + 1 + 6 = 28.
        content.setLeft(box.rect.right() + 1 + spacing);
    }
    const QColor text = option.palette.color(QPalette::Text);
    if (m_model.isFile(index)) {
        painter->setFont(fileNameFont(option.font));
        painter->setPen(text);
        const QString name = painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideMiddle, content.width());
        painter->drawText(content.adjusted(0, 4, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
        // This early return needs its own restore to balance the save at the top; otherwise the
        // font and pen would leak into the next row.
        painter->restore();
        return;
    }
    QColor tertiary = text;
    tertiary.setAlphaF(0.45);
    painter->setFont(monospaced(option.font, 10));
    painter->setPen(tertiary);
    // The number column has a fixed width, so the line texts of all results start at the same x
    // whatever the number of digits.
    const QRect numberRect(content.left(), content.top(), lineNumberWidth, content.height());
    painter->drawText(numberRect, Qt::AlignRight | Qt::AlignVCenter, QString::number(index.data(SearchResultsModel::lineRole).toLongLong()));
    const QRect lineRect = content.adjusted(lineNumberWidth + spacing, 0, 0, 0);
    painter->setFont(monospaced(option.font, 11));
    painter->setPen(text);
    // Tabs and other controls would draw as boxes or jump; the line reads as one line.
    QString line = index.data().toString();
    // Only the local copy is altered, one space for each control character; the model keeps the
    // original text.
    for (QChar &character : line)
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char(' ');
    painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(line, Qt::ElideRight, lineRect.width()));
    painter->restore();
}

bool SearchResultDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    // Presses are consumed and the work waits for the release, so a click can still be dropped by
    // moving off the row.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return true;
    // The margin makes a 14 pixel box react over 20 pixels. The box is tested before the kind of
    // row, so ticking a result does not open it as well.
    if (m_showsTicks() && checkRect(option).adjusted(-3, -3, 3, 3).contains(mouse->position().toPoint()))
        emit tickClicked(index);
    else if (!m_model.isFile(index))
        emit resultClicked(index);
    return true;
}

QString SearchResultDelegate::tickHelp(const QModelIndex &index) const
{
    return m_model.isFile(index) ? tr("Tick or untick every result in this file") : tr("Include this result in Replace Selected");
}

bool SearchResultDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && m_showsTicks() && checkRect(option).adjusted(-3, -3, 3, 3).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), tickHelp(index), view);
        return true;
    }
    // Off the box the base class shows the model's ToolTipRole, which is the full path on a file
    // row.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
