/*
 * Builds a row of symbol buttons from a node's list of actions and reports a clicked button's id
 * through the shared `select` callback. Each new list replaces all the buttons; an equal list
 * leaves them alone. The buttons paint themselves from their own copy of the action, looking up
 * the tint at paint time so that it follows the palette.
 */
#include "Views/Plugins/PanelActionsView.h"

#include "Views/HoverBacking.h"
#include "Views/PlainText.h"
#include "Views/Plugins/PanelNodeActions.h"
#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {

// One action's button: its symbol in the action's tint, faint while disabled, a light backing
// under the pointer; the tint follows the theme.
class PanelActionButton : public QToolButton {
public:
    PanelActionButton(const PanelAction &action, QWidget *parent) : QToolButton(parent), m_action(action)
    {
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(PanelActionsView::buttonWidth, PanelActionsView::buttonHeight);
        setEnabled(action.isEnabled);
        setToolTip(PlainText::toolTip(action.title));
        setAccessibleName(action.title);
        setObjectName(QStringLiteral("panelAction"));
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
            update();
    }

    // Replaces the style's drawing altogether: first the hover backing, then the symbol centred on
    // it. A disabled button uses the secondary colour at 0.4 of its opacity.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        HoverBacking::paint(painter, *this);
        QColor colour = isEnabled() ? PanelStyle::tint(m_action.tint, palette()) : SidebarGlyph::secondary(palette());
        if (!isEnabled())
            colour.setAlphaF(colour.alphaF() * 0.4);
        const int size = PanelActionsView::glyphSize;
        painter.drawPixmap(QPoint((width() - size) / 2, (height() - size) / 2),
                           SidebarGlyph::pixmap(m_action.symbol, size, colour, devicePixelRatioF()));
    }

private:
    PanelAction m_action;
};

} // namespace

// Keeps a reference to `actions`, not a copy, so that object has to outlive the view.
PanelActionsView::PanelActionsView(Kind kind, const PanelNodeActions &actions, QWidget *parent)
    : PanelNodeView(kind, parent), m_actions(actions), m_bar(new QHBoxLayout(this))
{
    m_bar->setContentsMargins(7, 2, 7, 2);
    m_bar->setSpacing(1);
    // The stretch stays last in the bar and pushes the buttons to the leading edge.
    m_bar->addStretch(1);
}

void PanelActionsView::present(const PanelNode &node)
{
    const auto *actions = std::get_if<PanelNode::Actions>(&node.value);
    if (!actions || actions->actions == m_shown)
        return;
    m_shown = actions->actions;
    // Deleting a button also takes it out of the layout, which leaves just the stretch for the new
    // buttons to go before.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (const PanelAction &action : std::as_const(m_shown)) {
        auto *button = new PanelActionButton(action, this);
        // The id is copied into the handler, which therefore doesn't depend on m_shown staying as
        // it is.
        connect(button, &QToolButton::clicked, this, [this, id = action.id] {
            if (m_actions.select)
                m_actions.select(id);
        });
        m_bar->insertWidget(int(m_buttons.size()), button);
        m_buttons.append(button);
    }
}
