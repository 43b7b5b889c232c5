/*
 * Stacks the views from top to bottom without a layout and remembers their heights at a few widths
 * in m_measures, where each list of heights runs parallel to m_views. When a view asks for layout,
 * eventFilter() lowers m_staleFrom to its index and posts a LayoutRequest to the column; event()
 * then measures from there on, moves the views from the first changed height down, and lets
 * settle() tell the layouts above. append() and removeFrom() keep the heights and sums in step
 * themselves but do not report, so the caller ends a batch of them with settle().
 */
#include "Views/Agent/AgentReplyColumn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace {

// Widths remembered at a time; the layouts above a reply ask at one or two.
constexpr qsizetype replyColumnWidths = 4;

} // namespace

AgentReplyColumn::AgentReplyColumn(int spacing, QWidget *parent) : QWidget(parent), m_spacing(spacing)
{
    // A taller column shows more of what it held; nothing drawn above moves.
    setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // Without this flag in the policy the layouts above would not ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int AgentReplyColumn::heightAt(const QWidget &view, int width)
{
    // A view that may be at most 400 wide is measured at 400 in a column of 600; place() limits
    // the width in the same way, so the height fits what is drawn.
    const int shown = std::min(width, view.maximumWidth());
    const int wanted = view.hasHeightForWidth() ? view.heightForWidth(shown) : view.sizeHint().height();
    return std::clamp(wanted, view.minimumHeight(), view.maximumHeight());
}

// The reference points into m_measures and holds only until a later call adds or drops a width.
AgentReplyColumn::Measure &AgentReplyColumn::measureAt(int width) const
{
    for (Measure &known : m_measures) {
        if (known.width == width)
            return known;
    }
    // A fifth width pushes out the one that was measured first; if that one is asked for again,
    // every view is measured at it anew.
    if (m_measures.size() >= replyColumnWidths)
        m_measures.removeFirst();
    Measure made{width, {}, 0};
    made.heights.reserve(m_views.size());
    for (const Entry &entry : m_views) {
        made.heights.append(heightAt(*entry.widget, width));
        made.sum += made.heights.last();
    }
    m_measures.append(std::move(made));
    return m_measures.last();
}

int AgentReplyColumn::totalOf(const Measure &measure) const
{
    // Views of 20, 30 and 40 with a spacing of 8 make 90 + 16 = 106. The max() keeps an empty
    // column at 0 instead of minus one spacing.
    return int(measure.sum) + m_spacing * int(std::max<qsizetype>(0, measure.heights.size() - 1));
}

QList<int> AgentReplyColumn::totals() const
{
    QList<int> found;
    for (const Measure &measure : std::as_const(m_measures))
        found.append(totalOf(measure));
    return found;
}

int AgentReplyColumn::heightForWidth(int width) const
{
    return totalOf(measureAt(width));
}

QSize AgentReplyColumn::sizeHint() const
{
    // Where the column has a width, its height there; else the views' own. Measuring every view
    // at yet another width would cost the whole reply laid out again.
    QSize hint(0, m_spacing * int(std::max<qsizetype>(0, m_views.size() - 1)));
    for (const Entry &entry : m_views)
        hint = {std::max(hint.width(), entry.hint.width()), hint.height() + entry.hint.height()};
    if (width() > 0)
        hint.setHeight(heightForWidth(width()));
    return hint;
}

QSize AgentReplyColumn::minimumSizeHint() const
{
    int widest = 0;
    for (const Entry &entry : m_views)
        widest = std::max(widest, entry.minimumWidth);
    // No minimum height is claimed; the height a width needs comes from heightForWidth().
    return {widest, 0};
}

void AgentReplyColumn::removeFrom(qsizetype index)
{
    for (qsizetype at = m_views.size() - 1; at >= index; --at)
        delete m_views.at(at).widget;
    m_views.resize(std::min(index, m_views.size()));
    // The removed heights have to leave the sum before the list is cut, since they are known only
    // from it.
    for (Measure &measure : m_measures) {
        for (qsizetype at = m_views.size(); at < measure.heights.size(); ++at)
            measure.sum -= measure.heights.at(at);
        measure.heights.resize(m_views.size());
    }
    // If no view was stale this is the new count, which again means none.
    m_staleFrom = std::min(m_staleFrom, m_views.size());
}

void AgentReplyColumn::append(QWidget *view)
{
    view->setParent(this);
    view->installEventFilter(this);
    m_views.append({view, 0, {}});
    // A place for the new view at each known width, so that remeasure() can index it; counting
    // from 0 adds its whole height to the sum.
    for (Measure &measure : m_measures)
        measure.heights.append(0);
    // The view was just measured and must not count as stale. With two views and none stale
    // m_staleFrom is 2, which would now name the new view, so it moves to 3; an older stale index
    // is kept.
    const bool staleBefore = m_staleFrom < m_views.size() - 1;
    remeasure(m_views.size() - 1, m_views.size());
    if (!staleBefore)
        m_staleFrom = m_views.size();
    // Placed before it shows, so that it is laid out once, at the column's width, rather than
    // first at a size of its own choosing.
    place(m_views.size() - 1);
    view->show();
}

void AgentReplyColumn::settle()
{
    // A width measured or dropped since the last report also makes the lists differ, and then room
    // is asked for again.
    const QList<int> now = totals();
    if (now == m_reported)
        return;
    m_reported = now;
    updateGeometry();
}

qsizetype AgentReplyColumn::remeasure(qsizetype index, qsizetype end)
{
    qsizetype firstChanged = -1;
    for (qsizetype at = index; at < end; ++at) {
        Entry &entry = m_views[at];
        entry.minimumWidth = entry.widget->minimumSizeHint().width();
        entry.hint = entry.widget->sizeHint();
        for (Measure &measure : m_measures) {
            const int height = heightAt(*entry.widget, measure.width);
            int &known = measure.heights[at];
            if (height == known)
                continue;
            // Only heights at the current width decide where views stand, and the first change is
            // enough because place() goes on to the end.
            if (measure.width == width() && firstChanged < 0)
                firstChanged = at;
            measure.sum += height - known;
            known = height;
        }
    }
    return firstChanged;
}

void AgentReplyColumn::place(qsizetype first)
{
    // A column without a width yet places nothing; resizeEvent() places all the views once it has
    // one.
    if (width() <= 0 || first >= m_views.size())
        return;
    const Measure &measure = measureAt(width());
    int top = 0;
    if (first > 0) {
        const QWidget *above = m_views.at(first - 1).widget;
        // Counts on the view above being in its right place already, so `first` must not lie below
        // a view that still has to move.
        top = above->y() + measure.heights.at(first - 1) + m_spacing;
    }
    for (qsizetype at = first; at < m_views.size(); ++at) {
        QWidget *view = m_views.at(at).widget;
        const QRect wanted(0, top, std::min(width(), view->maximumWidth()), measure.heights.at(at));
        if (view->geometry() != wanted)
            view->setGeometry(wanted);
        top += wanted.height() + m_spacing;
    }
}

bool AgentReplyColumn::eventFilter(QObject *watched, QEvent *event)
{
    // A view lays itself out again when what it needs may have changed: measured again with the
    // column's next turn of layout.
    if (event->type() == QEvent::LayoutRequest) {
        for (qsizetype at = m_views.size() - 1; at >= 0; --at) {
            if (m_views.at(at).widget == watched) {
                // A view at or below m_staleFrom is covered by the event already posted. With 5
                // stale, a request from view 6 posts nothing, while one from view 3 lowers the
                // index and posts.
                if (at < m_staleFrom) {
                    m_staleFrom = at;
                    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
                }
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool AgentReplyColumn::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && m_staleFrom < m_views.size()) {
        const qsizetype changed = remeasure(m_staleFrom, m_views.size());
        // Reset before the views are moved, so that a request raised by the move is recorded as a
        // new one.
        m_staleFrom = m_views.size();
        if (changed >= 0)
            place(changed);
        settle();
        return true;
    }
    return QWidget::event(event);
}

void AgentReplyColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The views hang from the top, so a change of height alone moves none of them.
    if (event->size().width() != event->oldSize().width())
        place(0);
}
