/*
 * Shows a message list as a column of widgets, making those at the end first and the earlier ones
 * on demand. showMessages compares the new list with the stored one, then either updates and
 * appends rows or starts again through rebuildAll. Row i stands for message m_firstMade + i, and
 * whatever changes the rows has to keep that true. Scroll positions settle late: scrollToEnd and
 * fillUpwards note where the view should stay, and rangeChanged applies it once the layout has
 * given the scroll bar its new range.
 */
#include "Views/Agent/AgentTranscriptView.h"

#include "Views/Agent/MessageView.h"

#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows made at a time, from the end backwards.
constexpr qsizetype transcriptRowBatch = 8;
constexpr int transcriptInset = 10;
constexpr int transcriptRowSpacing = 10;
constexpr int transcriptScrollMs = 200;

} // namespace

AgentTranscriptView::AgentTranscriptView(QWidget *placeholder, QWidget *parent)
    : QScrollArea(parent),
      m_content(new QWidget),
      m_column(new QVBoxLayout(m_content)),
      m_placeholder(placeholder),
      m_animation(new QPropertyAnimation(verticalScrollBar(), "value", this))
{
    setObjectName(QStringLiteral("agentTranscript"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar permanently there, the viewport keeps its width when the content outgrows it,
    // so the rows need not wrap again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_content->setObjectName(QStringLiteral("agentTranscriptContent"));
    // Drawn over the viewport's own background, so that scrolling moves what is drawn rather
    // than drawing it all again, and growing draws only what it adds.
    m_content->setBackgroundRole(viewport()->backgroundRole());
    m_content->setAutoFillBackground(true);
    m_content->setAttribute(Qt::WA_StaticContents);
    m_column->setContentsMargins(transcriptInset, transcriptInset, transcriptInset, transcriptInset);
    m_column->setSpacing(transcriptRowSpacing);
    m_column->addWidget(m_placeholder);
    // The end marker the list scrolls to.
    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("agent-transcript-bottom"));
    bottom->setFixedHeight(1);
    m_column->addWidget(bottom);
    // Takes the spare height when the rows are shorter than the viewport, which keeps them at the
    // top.
    m_column->addStretch(1);
    setWidget(m_content);
    m_animation->setDuration(transcriptScrollMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);

    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) { rangeChanged(maximum); });
    // A person scrolling lets go of the end until the next change.
    connect(bar, &QScrollBar::actionTriggered, this, [this] {
        m_followingEnd = false;
        m_keptFromEnd.reset();
        m_animation->stop();
    });
    // Programmatic moves arrive here too, so m_filling holds this back during a fill. The work
    // waits for the next turn, so no rows are inserted in the middle of a scroll step.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!m_filling && m_firstMade > 0 && verticalScrollBar()->value() < viewport()->height())
            QTimer::singleShot(0, this, [this] { fillUpwards(); });
    });
}

qsizetype AgentTranscriptView::streamingLength(const QList<AgentMessage> &messages)
{
    if (messages.isEmpty())
        return 0;
    qsizetype length = 0;
    for (const AgentBlock &block : messages.last().blocks)
        length += block.text.size();
    return length;
}

MessageView *AgentTranscriptView::makeRow(const AgentMessage &message)
{
    // The panel never holds the window up for a long reply: it shows in turns.
    auto *row = new MessageView(message, BlockView::Building::inTurns);
    connect(row, &MessageView::fileLinkActivated, this, &AgentTranscriptView::fileLinkActivated);
    return row;
}

void AgentTranscriptView::showMessages(const QList<AgentMessage> &messages)
{
    const QList<AgentMessage> before = std::exchange(m_messages, messages);
    const bool first = !std::exchange(m_wasShown, true);
    bool continues = messages.size() >= before.size() && !before.isEmpty();
    // Ids are compared from m_firstMade on, because earlier messages have no widget that could be
    // out of date; their rows are built from m_messages when needed. A shorter list, or an empty
    // one before, also means a rebuild.
    for (qsizetype index = m_firstMade; continues && index < before.size(); ++index)
        continues = messages.at(index).id == before.at(index).id;
    if (!continues) {
        rebuildAll();
        if (!messages.isEmpty())
            scrollToEnd(!first);
        return;
    }
    for (qsizetype index = m_firstMade; index < before.size(); ++index) {
        if (!(messages.at(index) == before.at(index)))
            m_rows.at(index - m_firstMade)->setMessage(messages.at(index));
    }
    for (qsizetype index = before.size(); index < messages.size(); ++index) {
        // The row is appended first, so the new count is its layout position: with three rows
        // there, the fourth goes to position 4, behind the placeholder at 0 and in front of the
        // end marker.
        m_rows.append(makeRow(messages.at(index)));
        m_column->insertWidget(int(m_rows.size()), m_rows.last());
    }
    if (messages.size() != before.size())
        scrollToEnd(true);
    else if (streamingLength(messages) != streamingLength(before))
        scrollToEnd(false);
}

void AgentTranscriptView::rebuildAll()
{
    // Deleting a widget also takes its item out of the layout, so positions count from 1 again for
    // the new rows.
    for (MessageView *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    m_placeholder->setVisible(m_messages.isEmpty());
    // Of 20 messages the rows start at index 12; of 5 they start at 0.
    m_firstMade = std::max<qsizetype>(0, m_messages.size() - transcriptRowBatch);
    for (qsizetype index = m_firstMade; index < m_messages.size(); ++index) {
        m_rows.append(makeRow(m_messages.at(index)));
        m_column->insertWidget(int(m_rows.size()), m_rows.last());
    }
}

void AgentTranscriptView::fillUpwards()
{
    if (m_firstMade == 0 || m_filling)
        return;
    const int visible = viewport()->height();
    // Measured from the layout as it stands now, before it is next applied.
    const bool isShort = m_content->sizeHint().height() < 2 * visible + 2 * transcriptInset;
    if (!isShort && verticalScrollBar()->value() >= visible)
        return;
    m_filling = true;
    // What is shown stays put: the distance from the end is kept as rows come in above.
    const int fromEnd = verticalScrollBar()->maximum() - verticalScrollBar()->value();
    const qsizetype first = std::max<qsizetype>(0, m_firstMade - transcriptRowBatch);
    // Going backwards and inserting at position 1 each time leaves the oldest on top: from
    // m_firstMade 20, messages 19 down to 12 are added.
    for (qsizetype index = m_firstMade - 1; index >= first; --index) {
        MessageView *row = makeRow(m_messages.at(index));
        m_rows.prepend(row);
        m_column->insertWidget(1, row);
    }
    m_firstMade = first;
    // The range still has its old maximum here, so the distance is stored for rangeChanged. At
    // value 300 of 1000 it is 700, and when the maximum becomes 1500 the value is set to 800.
    m_keptFromEnd = m_followingEnd ? 0 : fromEnd;
    m_filling = false;
    // One batch a turn, so that a long transcript never holds up the event loop.
    QTimer::singleShot(0, this, [this] { fillUpwards(); });
}

void AgentTranscriptView::scrollToEnd(bool animated)
{
    m_followingEnd = true;
    m_keptFromEnd = 0;
    QScrollBar *bar = verticalScrollBar();
    // An unanimated call leaves a running animation alone, and rangeChanged moves that animation's
    // target as the content grows.
    if (animated && isVisible()) {
        m_animation->stop();
        m_animation->setStartValue(bar->value());
        m_animation->setEndValue(bar->maximum());
        m_animation->start();
    } else if (m_animation->state() != QAbstractAnimation::Running) {
        bar->setValue(bar->maximum());
    }
}

void AgentTranscriptView::rangeChanged(int maximum)
{
    if (m_followingEnd && m_animation->state() == QAbstractAnimation::Running)
        m_animation->setEndValue(maximum);
    else if (m_followingEnd || m_keptFromEnd)
        verticalScrollBar()->setValue(maximum - m_keptFromEnd.value_or(0));
    QTimer::singleShot(0, this, [this] { fillUpwards(); });
}

bool AgentTranscriptView::isBuilding() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const MessageView *row) { return row->isBuilding(); });
}

bool AgentTranscriptView::isAtEnd() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

void AgentTranscriptView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first because it updates the scroll range that the next lines read.
    QScrollArea::resizeEvent(event);
    if (m_followingEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    QTimer::singleShot(0, this, [this] { fillUpwards(); });
}
