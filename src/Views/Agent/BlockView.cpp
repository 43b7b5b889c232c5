/*
 * Draws one block of a reply and keeps the drawing in step as the block changes. Text goes through
 * a Markdown reader into a column of preview views, which updateReplyText() cuts and extends from
 * the first node that differs; the other kinds are torn down and made anew by rebuild(). When text
 * is built in turns, a timer calls updateReplyText() again until each node has its view. View i in
 * m_nodeViews must show node i of the reader, because the kept part is found by comparing the two
 * by index.
 */
#include "Views/Agent/BlockView.h"

#include "Views/Agent/AgentReplyColumn.h"
#include "Views/Agent/AgentToolCallLabel.h"
#include "Views/Agent/AgentViewText.h"
#include "Views/Preview/PreviewBlockView.h"
#include "Views/Preview/PreviewTextLabel.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

using AgentViewText::Emphasis;

namespace {

// Between the views of reply text.
constexpr int textSpacing = 8;

} // namespace

BlockView::BlockView(const AgentBlock &block, Building building, QWidget *parent)
    : QWidget(parent), m_block(block), m_building(building)
{
    // With interval 0 the timer fires once, as soon as the event loop comes round; a pass that
    // stops early starts it again.
    m_buildRest.setSingleShot(true);
    m_buildRest.setInterval(0);
    // The kind is checked when the timer fires, because a change to another kind does not stop a
    // timer that is already running.
    connect(&m_buildRest, &QTimer::timeout, this, [this] {
        if (m_block.kind == AgentBlock::Kind::text)
            updateReplyText(Building::inTurns);
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_block.kind == AgentBlock::Kind::text ? textSpacing : 4);
    // Growing shows more below; what is drawn above stays.
    setAttribute(Qt::WA_StaticContents);
    rebuild();
}

// Growing text is built in turns even if the view was made with Building::whole. A change of kind
// goes through rebuild(), which uses m_building again; m_expanded survives both ways.
void BlockView::setBlock(const AgentBlock &block)
{
    const bool sameKind = block.kind == m_block.kind;
    m_block = block;
    if (sameKind && block.kind == AgentBlock::Kind::text)
        updateReplyText(Building::inTurns);
    else
        rebuild();
}

void BlockView::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    // The flag is stored for every kind, but the buttons that showExpansion() touches exist only
    // for a tool result.
    m_expanded = expanded;
    if (m_block.kind == AgentBlock::Kind::toolResult)
        showExpansion();
}

void BlockView::showExpansion()
{
    const QString help = m_expanded ? QStringLiteral("Hide the result") : QStringLiteral("Show the result");
    m_disclosure->setToolTip(help);
    m_arrow->setToolTip(help);
    m_arrow->setArrowType(m_expanded ? Qt::DownArrow : Qt::RightArrow);
    // An empty result has no label, so opening it only turns the arrow.
    if (m_label)
        m_label->setVisible(m_expanded);
}

void BlockView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Reply text is drawn in the built-in theme of the appearance, so only a new appearance
    // draws it again; the other kinds take their colours from the palette itself.
    if (event->type() != QEvent::PaletteChange)
        return;
    if (m_block.kind != AgentBlock::Kind::text || AgentViewText::isDark(*this) != m_dark)
        rebuild();
}

// Deleting the widgets leaves the pointers kept beside the layout dangling, so all of them are
// reset here. updateReplyText() relies on a null m_replyColumn to know that it must make a new
// column.
void BlockView::clear()
{
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_nodeViews.clear();
    m_replyColumn = nullptr;
    m_label = nullptr;
    m_disclosure = nullptr;
    m_arrow = nullptr;
}

void BlockView::rebuild()
{
    clear();
    // Set before the switch, since updateReplyText() takes its style from m_dark. The fresh reader
    // below forgets the nodes of the earlier text.
    m_dark = AgentViewText::isDark(*this);
    m_markdown = AgentMarkdown();
    switch (m_block.kind) {
    case AgentBlock::Kind::text:
        updateReplyText(m_building);
        return;
    case AgentBlock::Kind::thinking:
        addThinking();
        return;
    case AgentBlock::Kind::toolUse:
        addToolUse();
        return;
    case AgentBlock::Kind::toolResult:
        addToolResult();
        return;
    }
}

void BlockView::updateReplyText(Building building)
{
    if (!m_replyColumn) {
        m_replyColumn = new AgentReplyColumn(textSpacing);
        layout()->addWidget(m_replyColumn);
    }
    const QList<PreviewNode> &nodes = m_markdown.read(m_block.text);
    // The reader says which nodes it did not read again; of the others, the views of those that
    // read the same stay.
    qsizetype kept = std::min(m_markdown.readAgainFrom(), m_nodeViews.size());
    // Say there are 5 views and the reader read again from node 3: kept starts at 3, goes to 4 if
    // node 3 still reads the same, and stops there if node 4 differs. View 4 is then dropped, and
    // nodes from 4 on get new views.
    while (kept < m_nodeViews.size() && kept < nodes.size() && m_nodeViews[kept]->node() == nodes[kept])
        ++kept;
    // Both sizes must match: a pass started by the timer finds all its views still right but has
    // more nodes than views, and has to go on.
    if (kept == m_nodeViews.size() && kept == nodes.size())
        return;
    const PreviewStyle style = AgentViewText::replyStyle(m_dark);
    qsizetype made = 0;
    // The list and the column are cut at the same index, so that they go on matching.
    m_nodeViews.resize(kept);
    m_replyColumn->removeFrom(kept);
    QElapsedTimer spent;
    spent.start();
    for (qsizetype i = kept; i < nodes.size(); ++i) {
        // Both limits must be passed before a turn ends. If the first eight views take 20 ms they
        // are still all made and the ninth waits; if they take 3 ms, more follow until over 8 ms
        // are spent.
        if (building == Building::inTurns && made >= viewsPerTurn && spent.hasExpired(buildBudgetMs)) {
            m_buildRest.start();
            break;
        }
        auto *view = new PreviewBlockView(nodes[i], style);
        connect(view, &PreviewBlockView::fileLinkActivated, this, &BlockView::fileLinkActivated);
        m_replyColumn->append(view);
        m_nodeViews.append(view);
        ++made;
    }
    m_replyColumn->settle();
}

void BlockView::addThinking()
{
    QFont font = AgentViewText::caption(this->font());
    font.setItalic(true);
    m_label = AgentViewText::label(m_block.text, font, AgentViewText::colour(*this, Emphasis::tertiary), true);
    layout()->addWidget(m_label);
}

void BlockView::addToolUse()
{
    const QFont font = AgentViewText::caption(this->font());
    const QColor colour = AgentViewText::colour(*this, Emphasis::secondary);
    auto *line = new AgentToolCallLabel(m_block.title.value_or(QStringLiteral("Tool")), m_block.text, font, colour);
    layout()->addWidget(AgentViewText::symbolRow(QStringLiteral("wrench.and.screwdriver"), line, font, colour));
}

void BlockView::addToolResult()
{
    const QFont font = AgentViewText::caption(this->font());
    const QColor colour = AgentViewText::colour(*this, m_block.isError ? Emphasis::attention : Emphasis::secondary);
    m_disclosure = new QToolButton;
    m_disclosure->setObjectName(QStringLiteral("disclosure"));
    m_disclosure->setAutoRaise(true);
    m_disclosure->setFont(font);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setText(m_block.isError ? QStringLiteral("Failed") : QStringLiteral("Result"));
    const QString symbol = m_block.isError ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("text.alignleft");
    const int size = QFontMetrics(font).height();
    m_disclosure->setIcon(SidebarGlyph::icon(symbol, size, colour, devicePixelRatioF()));
    m_disclosure->setIconSize(QSize(size, size));
    // The colour is fixed in the icon and in this button's own palette, which is why changeEvent()
    // rebuilds the row for a new palette.
    QPalette palette = m_disclosure->palette();
    palette.setColor(QPalette::ButtonText, colour);
    m_disclosure->setPalette(palette);

    auto *arrow = m_arrow = new QToolButton;
    arrow->setAutoRaise(true);
    // The arrow is a little over half the text's height: 10 pixels for a height of 16.
    arrow->setIconSize(QSize(size / 2 + 2, size / 2 + 2));
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->addWidget(arrow);
    rowLayout->addWidget(m_disclosure);
    rowLayout->addStretch(1);
    layout()->addWidget(row);
    // Both buttons go through setExpanded(), so the arrow and the text beside it can't disagree.
    const auto toggle = [this] { setExpanded(!m_expanded); };
    connect(arrow, &QToolButton::clicked, this, toggle);
    connect(m_disclosure, &QToolButton::clicked, this, toggle);

    // An empty result opens onto nothing, not onto an empty line.
    if (!m_block.text.isEmpty()) {
        m_label = AgentViewText::label(m_block.text, AgentViewText::monospaced(font.pointSizeF()),
                                       AgentViewText::colour(*this, Emphasis::primary), true);
        layout()->addWidget(m_label);
    }
    // The row may be rebuilt while open, so the new label and arrow take their state from
    // m_expanded; without this call a closed result would show its text.
    showExpansion();
}
