#pragma once

#include "Core/Plugins/PanelButton.h"
#include "Views/Plugins/PanelNodeView.h"

#include <optional>

class QPushButton;
struct PanelNodeActions;

// A "button" block: a push button across the panel's width, filled with the accent colour
// when prominent; pressing it chooses its id.
class PanelButtonView : public PanelNodeView {
public:
    PanelButtonView(Kind kind, const PanelNodeActions &actions, QWidget *parent = nullptr);

    void present(const PanelNode &node) override;
    QPushButton *button() const { return m_button; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void style();

    QPushButton *m_button;
    std::optional<PanelButton> m_shown;
};
