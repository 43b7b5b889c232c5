/*
 * Shows one push button for a node and reports its id when clicked. Presenting a changed node
 * stores it and updates the title, enabled state and colours; a palette change runs only the
 * colouring again, from the stored node.
 */
#include "Views/Plugins/PanelButtonView.h"

#include "Views/PlainText.h"
#include "Views/Plugins/PanelNodeActions.h"
#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

PanelButtonView::PanelButtonView(Kind kind, const PanelNodeActions &actions, QWidget *parent)
    : PanelNodeView(kind, parent), m_button(new QPushButton(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->addWidget(m_button);
    m_button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_button->setObjectName(QStringLiteral("panelButton"));
    // `actions` is captured by reference and has to outlive the view. Before the first present()
    // there is no id, so a click does nothing.
    connect(m_button, &QPushButton::clicked, this, [this, &actions] {
        if (m_shown && actions.select)
            actions.select(m_shown->id);
    });
}

void PanelButtonView::present(const PanelNode &node)
{
    const auto *button = std::get_if<PanelButton>(&node.value);
    if (!button || m_shown == *button)
        return;
    m_shown = *button;
    m_button->setText(PlainText::menuTitle(PanelStyle::clipped(button->title)));
    m_button->setEnabled(button->isEnabled);
    style();
}

void PanelButtonView::changeEvent(QEvent *event)
{
    PanelNodeView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        style();
}

// Starts from the view's own palette, not the button's, so a button that stops being prominent
// returns to the plain colours. The icon is made in the text's colour and has to be remade with
// it.
void PanelButtonView::style()
{
    if (!m_shown)
        return;
    const QPalette source = palette();
    QPalette shown = source;
    QColor text = source.color(QPalette::ButtonText);
    if (m_shown->isProminent) {
        shown.setColor(QPalette::Button, source.color(QPalette::Highlight));
        text = source.color(QPalette::HighlightedText);
        shown.setColor(QPalette::ButtonText, text);
    }
    m_button->setPalette(shown);
    m_button->setIcon(m_shown->symbol ? SidebarGlyph::icon(*m_shown->symbol, 14, text, devicePixelRatioF()) : QIcon());
}
