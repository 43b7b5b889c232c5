/*
 * Lays out a list as equal lines in one widget, so that a row and its position follow from each
 * other by arithmetic. `fit` sets the line height and the widget's height from the model, and
 * painting, `lineRect` and `lineAt` rely on that line height. A click is a left press and release
 * on the same row.
 */
#include "Views/Plugins/PanelListView.h"

#include "Views/Plugins/PanelListDelegate.h"
#include "Views/Plugins/PanelListModel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>

PanelListView::PanelListView(PanelListModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_delegate(std::make_unique<PanelListDelegate>())
{
    m_model->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only a reset or layout change measures again. `dataChanged` just repaints, so it does not
    // suit a change in the number of lines or their height.
    connect(m_model, &QAbstractItemModel::modelReset, this, &PanelListView::fit);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &PanelListView::fit);
    connect(m_model, &QAbstractItemModel::dataChanged, this, qOverload<>(&QWidget::update));
    fit();
}

PanelListView::~PanelListView() = default;

void PanelListView::fit()
{
    m_lineHeight = PanelListDelegate::lineHeight(font(), *m_model);
    // A widget is at most 16,777,215 pixels tall; lines past that are not reached.
    const qint64 height = std::min<qint64>(qint64(m_lineHeight) * m_model->rowCount(), QWIDGETSIZE_MAX);
    // Setting the same height again causes no repaint, though the lines may have changed.
    if (this->height() == int(height) && minimumHeight() == int(height))
        update();
    setFixedHeight(int(height));
    updateGeometry();
}

QRect PanelListView::lineRect(int row) const
{
    return QRect(0, row * m_lineHeight, width(), m_lineHeight);
}

int PanelListView::lineAt(QPoint point) const
{
    // Division rounds towards zero, so without this check a point just above the list would count
    // as row 0.
    if (m_lineHeight <= 0 || point.y() < 0)
        return -1;
    const int row = point.y() / m_lineHeight;
    return row < m_model->rowCount() ? row : -1;
}

QSize PanelListView::sizeHint() const
{
    return QSize(0, height());
}

QSize PanelListView::minimumSizeHint() const
{
    return sizeHint();
}

void PanelListView::paintEvent(QPaintEvent *event)
{
    if (m_lineHeight <= 0)
        return;
    QPainter painter(this);
    const QRect area = event->rect();
    const int first = std::max(0, area.top() / m_lineHeight);
    const int last = std::min(m_model->rowCount() - 1, area.bottom() / m_lineHeight);
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.font = font();
    for (int row = first; row <= last; ++row) {
        option.rect = lineRect(row);
        m_delegate->paint(&painter, option, m_model->index(row));
    }
}

void PanelListView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? lineAt(event->position().toPoint()) : -1;
    event->accept();
}

void PanelListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Forgotten before the signal goes out, so one press gives at most one click.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 && lineAt(event->position().toPoint()) == pressed)
        emit lineClicked(pressed);
}

void PanelListView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}
