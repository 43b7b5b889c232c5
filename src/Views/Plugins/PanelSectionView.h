#pragma once

#include "Core/Plugins/PanelSection.h"
#include "Views/Plugins/PanelNodeView.h"

#include <optional>

class PanelNodeList;
class QAbstractButton;
struct PanelNodeActions;

// A "section" block: a header with a chevron that folds the section, and, while it is open,
// its blocks. A closed section draws no children at all, so what was done in them is gone
// when it opens again.
class PanelSectionView : public PanelNodeView {
public:
    PanelSectionView(Kind kind, const PanelNodeActions &actions, QWidget *parent = nullptr);

    void present(const PanelNode &node) override;
    QAbstractButton *header() const { return m_header; }
    // The open section's blocks; none while closed.
    PanelNodeList *content() const { return m_content; }
    bool isCollapsed() const { return m_content == nullptr; }

private:
    const PanelNodeActions &m_actions;
    QAbstractButton *m_header;
    PanelNodeList *m_content = nullptr;
    std::optional<PanelSection> m_section;
};
