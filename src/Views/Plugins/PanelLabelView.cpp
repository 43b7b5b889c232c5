/*
 * Shows a heading or a wrapped paragraph, chosen once by the kind given at construction. A heading
 * has no child widgets: `present` stores its text and asks for a repaint, and `paintEvent` draws
 * it. A text block hands its text to a QLabel, and `tint` sets that label's colour.
 */
#include "Views/Plugins/PanelLabelView.h"

#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarText.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Kinds are indexes into the variant in `PanelNode::value`, so Heading has to stay its first
// alternative.
constexpr PanelNodeView::Kind headingKind = 0;
// A heading's insets: 10 at the sides, 10 above, 3 below.
constexpr QMargins headingMargins(10, 10, 10, 3);

} // namespace

PanelLabelView::PanelLabelView(Kind kind, QWidget *parent) : PanelNodeView(kind, parent)
{
    // A heading returns before the label is made, leaving `m_label` null, which `tint` checks for.
    if (isHeading()) {
        setFont(PanelStyle::caption(font(), true));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return;
    }
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(PanelStyle::callout(font()));
    m_label->setWordWrap(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 3, 10, 3);
    column->addWidget(m_label);
    tint();
}

bool PanelLabelView::isHeading() const
{
    return kind() == headingKind;
}

void PanelLabelView::present(const PanelNode &node)
{
    if (const auto *heading = std::get_if<PanelNode::Heading>(&node.value)) {
        if (heading->text != m_text) {
            m_text = heading->text;
            update();
        }
    } else if (const auto *text = std::get_if<PanelNode::Text>(&node.value)) {
        // Clipped before comparing, so a change past the cut does not lay the label out again. A
        // heading keeps its full text and is clipped when painted.
        const QString shown = PanelStyle::clipped(text->text, PanelStyle::mostWrappedCharacters);
        if (shown != m_text)
            m_label->setText(shown);
        m_text = shown;
        if (text->secondary != m_secondary) {
            m_secondary = text->secondary;
            tint();
        }
    }
}

QSize PanelLabelView::sizeHint() const
{
    if (!isHeading())
        return PanelNodeView::sizeHint();
    // A font height of 14 gives 14 + 10 + 3 = 27. The width of 0 asks for no room, since the text
    // is elided to fit.
    return QSize(0, fontMetrics().height() + headingMargins.top() + headingMargins.bottom());
}

QSize PanelLabelView::minimumSizeHint() const
{
    return isHeading() ? sizeHint() : PanelNodeView::minimumSizeHint();
}

void PanelLabelView::paintEvent(QPaintEvent *event)
{
    if (!isHeading()) {
        PanelNodeView::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect line = rect().marginsRemoved(headingMargins);
    painter.setPen(SidebarGlyph::secondary(palette()));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(PanelStyle::clipped(m_text), Qt::ElideRight, line.width()));
}

void PanelLabelView::tint()
{
    if (m_label)
        SidebarText::follow(*m_label, m_secondary ? SidebarText::Emphasis::secondary : SidebarText::Emphasis::primary);
}

void PanelLabelView::changeEvent(QEvent *event)
{
    PanelNodeView::changeEvent(event);
    // Only the label needs this; a heading reads the palette at each paint.
    if (event->type() == QEvent::PaletteChange)
        tint();
}
