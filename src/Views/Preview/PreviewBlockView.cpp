/*
 * Turns one node into child widgets, once, while the view is constructed. The constructor makes a
 * column layout, `build` picks by the node's kind what goes into it, and `connectLinks` then wires
 * up the labels that exist by that time, so the three must stay in this order. A quote nests
 * further block views and hands them the secondary colour as `ordinary`; paragraphs, headings,
 * lists and tables pass on the `ordinary` they were given.
 */
#include "Views/Preview/PreviewBlockView.h"

#include "Views/Preview/PreviewBar.h"
#include "Views/Preview/PreviewCodeBlockView.h"
#include "Views/Preview/PreviewFigureView.h"
#include "Views/Preview/PreviewListItemView.h"
#include "Views/Preview/PreviewTableView.h"
#include "Views/Preview/PreviewTextLabel.h"

#include "Core/Preview/PreviewText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QVBoxLayout>

PreviewBlockView::PreviewBlockView(const PreviewNode &node, const PreviewStyle &style, QWidget *parent)
    : PreviewBlockView(node, style, QColor(), parent)
{
}

PreviewBlockView::PreviewBlockView(const PreviewNode &node, const PreviewStyle &style, const QColor &ordinary,
                                   QWidget *parent)
    : QWidget(parent)
    , m_node(node)
{
    // The layout has to exist before `build` runs: the add methods fetch it through `layout()` and
    // cast it to a `QVBoxLayout` unchecked.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build(style, ordinary);
    connectLinks();
}

QFont PreviewBlockView::systemFont(qreal size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    return font;
}

void PreviewBlockView::build(const PreviewStyle &style, const QColor &ordinary)
{
    using Kind = PreviewNode::Kind;
    QLayout *column = layout();
    // There is no default case: a kind without a case here adds no widget and leaves the block
    // empty.
    switch (m_node.kind) {
    case Kind::heading:
        addHeading(style, ordinary);
        return;
    case Kind::paragraph:
        addParagraph(style, ordinary);
        return;
    case Kind::code:
        column->addWidget(new PreviewCodeBlockView(m_node.text, m_node.language, style));
        return;
    case Kind::quote:
        addQuote(style);
        return;
    case Kind::list:
        addList(style, ordinary);
        return;
    case Kind::rule:
        addRule(style);
        return;
    case Kind::table:
        column->addWidget(new PreviewTableView(m_node.tableContent, style, ordinary));
        return;
    case Kind::figure:
        column->addWidget(new PreviewFigureView(m_node.figureContent, style, false));
        return;
    }
}

void PreviewBlockView::addHeading(const PreviewStyle &style, const QColor &ordinary)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setSpacing(6);
    // Levels 1 and 2 get 10 pixels above and a line below; level 3 and deeper get 4 pixels and no
    // line.
    column->setContentsMargins(0, m_node.level < 3 ? 10 : 4, 0, 0);
    auto *text = new PreviewTextLabel(PreviewText::attributed(m_node.spans, style, style.heading(m_node.level),
                                                              false, ordinary));
    column->addWidget(text);
    if (m_node.level <= 2)
        column->addWidget(new PreviewBar(Qt::Horizontal, 1, style.color(PreviewInk::named(PreviewInk::Kind::border))));
}

void PreviewBlockView::addParagraph(const PreviewStyle &style, const QColor &ordinary)
{
    auto *text = new PreviewTextLabel(
        PreviewText::attributed(m_node.spans, style, systemFont(style.bodySize), false, ordinary));
    text->setLineSpacing(3);
    layout()->addWidget(text);
}

void PreviewBlockView::addQuote(const PreviewStyle &style)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new PreviewBar(Qt::Vertical, 3, style.color(PreviewInk::named(PreviewInk::Kind::border))));
    auto *children = new QVBoxLayout;
    children->setSpacing(10);
    // A quote takes no `ordinary` from outside: its children get the secondary colour whatever
    // block the quote itself sits in.
    const QColor secondary = style.color(PreviewInk::named(PreviewInk::Kind::secondary));
    for (const PreviewNode &child : m_node.children)
        children->addWidget(new PreviewBlockView(child, style, secondary));
    row->addLayout(children, 1);
    // Only here do the bar and the nested blocks become children of this view, which
    // `connectLinks` needs in order to find their labels.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void PreviewBlockView::addList(const PreviewStyle &style, const QColor &ordinary)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setSpacing(6);
    const PreviewList &list = m_node.listContent;
    for (qsizetype i = 0; i < list.items.size(); ++i) {
        // Numbers count on from the list's start, whatever the items hold: a start of 3 gives
        // "3.", "4.", "5.". The sum is made in 64 bits.
        const QString marker =
            list.isOrdered ? QString::number(qint64(list.start) + i) + u'.' : QStringLiteral("\u2022");
        column->addWidget(new PreviewListItemView(list.items[i], marker, style, ordinary));
    }
}

void PreviewBlockView::addRule(const PreviewStyle &style)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setContentsMargins(0, 6, 0, 6);
    column->addWidget(new PreviewBar(Qt::Horizontal, 1, style.color(PreviewInk::named(PreviewInk::Kind::border))));
}

// The search is recursive, so a label inside a quote is connected to the nested view, by that
// view's own constructor, and to this one as well.
void PreviewBlockView::connectLinks()
{
    // Every text below, nested blocks' included, reports to this view directly, so whoever
    // listens to the outermost block hears each click once.
    for (PreviewTextLabel *label : findChildren<PreviewTextLabel *>())
        connect(label, &PreviewTextLabel::fileLinkActivated, this, &PreviewBlockView::fileLinkActivated);
}
