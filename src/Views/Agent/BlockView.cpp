#include "Views/Agent/BlockView.h"

#include "Views/Agent/AgentReplyColumn.h"
#include "Views/Agent/AgentToolCallLabel.h"
#include "Views/Agent/AgentViewText.h"
#include "Views/Preview/PreviewBlockView.h"
#include "Views/Preview/PreviewTextLabel.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

using AgentViewText::Emphasis;

BlockView::BlockView(const AgentBlock &block, QWidget *parent) : QWidget(parent), m_block(block)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_block.kind == AgentBlock::Kind::text ? 8 : 4);
    rebuild();
}

void BlockView::setBlock(const AgentBlock &block)
{
    const bool sameKind = block.kind == m_block.kind;
    m_block = block;
    if (sameKind && block.kind == AgentBlock::Kind::text)
        updateReplyText();
    else
        rebuild();
}

void BlockView::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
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

void BlockView::clear()
{
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_nodeViews.clear();
    m_label = nullptr;
    m_disclosure = nullptr;
    m_arrow = nullptr;
}

void BlockView::rebuild()
{
    clear();
    m_dark = AgentViewText::isDark(*this);
    m_markdown = AgentMarkdown();
    switch (m_block.kind) {
    case AgentBlock::Kind::text:
        updateReplyText();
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

void BlockView::updateReplyText()
{
    const QList<PreviewNode> &nodes = m_markdown.read(m_block.text);
    qsizetype kept = 0;
    while (kept < m_nodeViews.size() && kept < nodes.size() && m_nodeViews[kept]->node() == nodes[kept])
        ++kept;
    while (m_nodeViews.size() > kept)
        delete m_nodeViews.takeLast();
    auto *column = static_cast<QVBoxLayout *>(layout());
    dropEmptyBatches(*column);
    if (nodes.size() == kept)
        return;
    // Qt lays out every shown ancestor again as each child shows, and a layout pass visits
    // every item of a box: so the views of one read arrive in a box of their own, shown once,
    // and a read that adds one view puts it in the last box while that is small. A change then
    // costs its own box and a short column of boxes, not the whole reply.
    QVBoxLayout *into = nullptr;
    if (nodes.size() - kept == 1 && column->count() > 0) {
        QWidget *last = column->itemAt(column->count() - 1)->widget();
        if (last && last->objectName() == batchName && last->layout()->count() < batchSize)
            into = static_cast<QVBoxLayout *>(last->layout());
    }
    QWidget *batch = nullptr;
    if (!into) {
        batch = new QWidget;
        batch->setObjectName(batchName);
        into = new AgentReplyColumn(batch);
        into->setContentsMargins(0, 0, 0, 0);
        into->setSpacing(column->spacing());
    }
    const PreviewStyle style = AgentViewText::replyStyle(m_dark);
    for (qsizetype i = kept; i < nodes.size(); ++i) {
        auto *view = new PreviewBlockView(nodes[i], style);
        connect(view, &PreviewBlockView::fileLinkActivated, this, &BlockView::fileLinkActivated);
        into->addWidget(view);
        m_nodeViews.append(view);
    }
    if (batch)
        column->addWidget(batch);
}

void BlockView::dropEmptyBatches(QVBoxLayout &column)
{
    for (int index = column.count() - 1; index >= 0; --index) {
        QWidget *widget = column.itemAt(index)->widget();
        if (!widget || widget->objectName() != batchName)
            break;
        if (widget->layout()->count() > 0)
            break;
        delete widget;
    }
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
    QPalette palette = m_disclosure->palette();
    palette.setColor(QPalette::ButtonText, colour);
    m_disclosure->setPalette(palette);

    auto *arrow = m_arrow = new QToolButton;
    arrow->setAutoRaise(true);
    arrow->setIconSize(QSize(size / 2 + 2, size / 2 + 2));
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->addWidget(arrow);
    rowLayout->addWidget(m_disclosure);
    rowLayout->addStretch(1);
    layout()->addWidget(row);
    const auto toggle = [this] { setExpanded(!m_expanded); };
    connect(arrow, &QToolButton::clicked, this, toggle);
    connect(m_disclosure, &QToolButton::clicked, this, toggle);

    // An empty result opens onto nothing, not onto an empty line.
    if (!m_block.text.isEmpty()) {
        m_label = AgentViewText::label(m_block.text, AgentViewText::monospaced(font.pointSizeF()),
                                       AgentViewText::colour(*this, Emphasis::primary), true);
        layout()->addWidget(m_label);
    }
    showExpansion();
}
