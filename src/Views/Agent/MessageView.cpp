/*
 * Lays out one message by its role and carries the views of a growing reply over from one value to
 * the next. setMessage() hands an assistant message to updateReply(), which matches block views to
 * blocks by identifier; the other roles are rebuilt when the role or the text they show has
 * changed. m_blockViews is filled only for a reply and follows the order of the layout, while
 * m_label and m_note serve the user's messages and notices.
 */
#include "Views/Agent/MessageView.h"

#include "Views/Agent/AgentViewText.h"
#include "Views/Agent/BlockView.h"
#include "Views/Preview/PreviewTextLabel.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using AgentViewText::Emphasis;

namespace {

// The user's text on a rounded tint of the accent colour, inset on all four sides.
class MessageBubble : public QWidget {
public:
    // Adding the text to the layout makes it a child of the bubble, so the two are deleted
    // together.
    explicit MessageBubble(QWidget *text)
    {
        setObjectName(QStringLiteral("bubble"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->addWidget(text);
    }

    static constexpr int inset = 8;
    static constexpr qreal radius = 6;
    static constexpr qreal tint = 0.12;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Read at each paint, so the tint follows the palette without being stored.
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(tint);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

} // namespace

MessageView::MessageView(const AgentMessage &message, BlockView::Building building, QWidget *parent)
    : QWidget(parent), m_message(message), m_building(building)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Growing shows more below; what is drawn above stays.
    setAttribute(Qt::WA_StaticContents);
    rebuild();
    // Switched only after rebuild(), because updateReply() passes m_building to each view it
    // makes: the first blocks show as the caller asked, later ones in turns.
    m_building = BlockView::Building::inTurns;
}

// A thinking block of spaces and line breaks is dropped, while an empty block of another kind is
// kept.
QList<AgentBlock> MessageView::retainedBlocks(const QList<AgentBlock> &blocks)
{
    QList<AgentBlock> kept;
    for (const AgentBlock &block : blocks) {
        if (block.kind != AgentBlock::Kind::thinking || !block.text.trimmed().isEmpty())
            kept.append(block);
    }
    return kept;
}

void MessageView::setMessage(const AgentMessage &message)
{
    const bool sameRole = message.role == m_message.role;
    if (sameRole && message.role == AgentMessage::Role::assistant) {
        m_message = message;
        updateReply();
        return;
    }
    // Compared before m_message is overwritten. The text and the trigger note are what these roles
    // draw, so other changes are stored without a rebuild.
    const bool sameText = message.plainText() == m_message.plainText() && message.triggerNote == m_message.triggerNote;
    m_message = message;
    if (!sameRole || !sameText)
        rebuild();
}

bool MessageView::isBuilding() const
{
    return std::any_of(m_blockViews.begin(), m_blockViews.end(), [](const BlockView *view) { return view->isBuilding(); });
}

// A reply is left alone here, since its block views answer the palette change in their own
// changeEvent().
void MessageView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The texts of the user and of notices are coloured from the palette when made.
    if (event->type() == QEvent::PaletteChange && m_message.role != AgentMessage::Role::assistant)
        rebuild();
}

void MessageView::clear()
{
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The block views were deleted with their layout items; left in the list, they would be picked
    // up again by updateReply().
    m_blockViews.clear();
    m_label = nullptr;
    m_note = nullptr;
}

void MessageView::rebuild()
{
    clear();
    switch (m_message.role) {
    case AgentMessage::Role::user:
        addUser();
        return;
    case AgentMessage::Role::notice:
        addNotice();
        return;
    case AgentMessage::Role::assistant:
        updateReply();
        return;
    }
}

void MessageView::addUser()
{
    if (m_message.triggerNote) {
        const QFont font = AgentViewText::caption(this->font());
        const QColor colour = AgentViewText::colour(*this, Emphasis::tertiary);
        m_note = AgentViewText::label(*m_message.triggerNote, font, colour, false);
        layout()->addWidget(AgentViewText::symbolRow(QStringLiteral("bolt"), m_note, font, colour));
    }
    m_label = AgentViewText::label(m_message.plainText(), AgentViewText::callout(font()),
                                   AgentViewText::colour(*this, Emphasis::primary), true);
    layout()->addWidget(new MessageBubble(m_label));
}

void MessageView::addNotice()
{
    const QFont font = AgentViewText::caption(this->font());
    const QColor colour = AgentViewText::colour(*this, Emphasis::secondary);
    m_label = AgentViewText::label(m_message.plainText(), font, colour, true);
    layout()->addWidget(AgentViewText::symbolRow(QStringLiteral("info.circle"), m_label, font, colour));
}

// With views for blocks a, b, c and new blocks a, c, d, the views of a and c are moved to the new
// list, d gets a new view, and b is left over in m_blockViews to be deleted.
void MessageView::updateReply()
{
    const QList<AgentBlock> blocks = retainedBlocks(m_message.blocks);
    // Views follow their block by its identifier: the ones whose block is gone go, the rest
    // take the new value and stand in the blocks' order.
    QList<BlockView *> views;
    for (const AgentBlock &block : blocks) {
        const auto found = std::find_if(m_blockViews.begin(), m_blockViews.end(),
                                        [&block](BlockView *view) { return view->block().id == block.id; });
        BlockView *view = nullptr;
        if (found != m_blockViews.end()) {
            view = *found;
            // Taking the view out of the old list also keeps two blocks with the same identifier
            // from sharing it: the second gets a view of its own.
            m_blockViews.erase(found);
            // An unchanged block is skipped, which spares reading its text again.
            if (!(view->block() == block))
                view->setBlock(block);
        } else {
            view = new BlockView(block, m_building);
            connect(view, &BlockView::fileLinkActivated, this, &MessageView::fileLinkActivated);
        }
        views.append(view);
    }
    // Done before the positions are compared, since a deleted widget leaves the layout and the
    // indexes below then count only the views that stay.
    qDeleteAll(m_blockViews);
    auto *column = static_cast<QVBoxLayout *>(layout());
    for (qsizetype i = 0; i < views.size(); ++i) {
        // A new view is not in the layout yet, so indexOf() gives -1 and it is inserted. Going
        // from the front, places 0 to i are right after each step, and a view already in its place
        // is not moved.
        if (column->indexOf(views[i]) != i) {
            column->removeWidget(views[i]);
            column->insertWidget(int(i), views[i]);
        }
    }
    m_blockViews = views;
}
