#include "Views/Plugins/PanelLabelView.h"

#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarText.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr PanelNodeView::Kind headingKind = 0;

} // namespace

PanelLabelView::PanelLabelView(Kind kind, QWidget *parent) : PanelNodeView(kind, parent), m_label(new QLabel(this))
{
    m_label->setTextFormat(Qt::PlainText);
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_label);
    if (isHeading()) {
        column->setContentsMargins(10, 10, 10, 3);
        m_label->setFont(PanelStyle::caption(font(), true));
        // Cut to the width it is given rather than widening the panel.
        m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    } else {
        column->setContentsMargins(10, 3, 10, 3);
        m_label->setFont(PanelStyle::callout(font()));
        m_label->setWordWrap(true);
    }
    tint();
}

void PanelLabelView::tint()
{
    SidebarText::follow(*m_label, m_secondary ? SidebarText::Emphasis::secondary : SidebarText::Emphasis::primary);
}

void PanelLabelView::changeEvent(QEvent *event)
{
    PanelNodeView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tint();
}

bool PanelLabelView::isHeading() const
{
    return kind() == headingKind;
}

void PanelLabelView::present(const PanelNode &node)
{
    if (const auto *heading = std::get_if<PanelNode::Heading>(&node.value)) {
        m_text = heading->text;
        elide();
    } else if (const auto *text = std::get_if<PanelNode::Text>(&node.value)) {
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

void PanelLabelView::resizeEvent(QResizeEvent *event)
{
    PanelNodeView::resizeEvent(event);
    if (isHeading())
        elide();
}

void PanelLabelView::elide()
{
    const QString line = PanelStyle::clipped(m_text);
    const QString shown = m_label->fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, m_label->width()));
    if (m_label->text() != shown)
        m_label->setText(shown);
}
