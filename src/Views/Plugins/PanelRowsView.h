#pragma once

#include "Views/Plugins/PanelNodeView.h"

class PanelListView;
class PanelRowModel;
struct PanelNodeActions;

// A "rows" block: one painted list; a click anywhere on a row chooses its id.
class PanelRowsView : public PanelNodeView {
public:
    PanelRowsView(Kind kind, const PanelNodeActions &actions, QWidget *parent = nullptr);

    void present(const PanelNode &node) override;
    PanelListView &list() const { return *m_list; }
    PanelRowModel &model() const { return *m_model; }

private:
    PanelRowModel *m_model;
    PanelListView *m_list;
};
