#pragma once

#include "Views/Plugins/PanelNodeView.h"

class PanelListView;
class PanelTreeModel;
struct PanelNodeActions;

// A "tree" block: the folder tree of its paths as one painted list. A click on a folder
// collapses or expands it (which folders are collapsed outlives re-renders); a click on a
// file chooses its path.
class PanelTreeView : public PanelNodeView {
public:
    PanelTreeView(Kind kind, const PanelNodeActions &actions, QWidget *parent = nullptr);

    void present(const PanelNode &node) override;
    PanelListView &list() const { return *m_list; }
    PanelTreeModel &model() const { return *m_model; }

private:
    void clicked(int row, const PanelNodeActions &actions);

    PanelTreeModel *m_model;
    PanelListView *m_list;
};
