#pragma once

#include "Core/Plugins/PanelAction.h"
#include "Views/Plugins/PanelNodeView.h"

#include <QList>

class QHBoxLayout;
class QToolButton;
struct PanelNodeActions;

// An "actions" block: a bar of tinted symbol buttons at the leading edge, each naming its
// action in its tooltip; a click chooses the action's id.
class PanelActionsView : public PanelNodeView {
public:
    static constexpr int buttonWidth = 24;
    static constexpr int buttonHeight = 21;
    static constexpr int glyphSize = 13;

    PanelActionsView(Kind kind, const PanelNodeActions &actions, QWidget *parent = nullptr);

    void present(const PanelNode &node) override;
    const QList<QToolButton *> &buttons() const { return m_buttons; }

private:
    const PanelNodeActions &m_actions;
    QHBoxLayout *m_bar;
    QList<PanelAction> m_shown;
    QList<QToolButton *> m_buttons;
};
