/*
 * Shows a tree block as a painted list and splits its clicks: a folder is toggled in the model at
 * once, without involving the actions, while a file's path goes to `select`.
 */
#include "Views/Plugins/PanelTreeView.h"

#include "Views/Plugins/PanelListView.h"
#include "Views/Plugins/PanelNodeActions.h"
#include "Views/Plugins/PanelTreeModel.h"

#include <QVBoxLayout>

PanelTreeView::PanelTreeView(Kind kind, const PanelNodeActions &actions, QWidget *parent)
    : PanelNodeView(kind, parent), m_model(new PanelTreeModel), m_list(new PanelListView(m_model, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
    connect(m_list, &PanelListView::lineClicked, this, [this, &actions](int row) { clicked(row, actions); });
}

void PanelTreeView::present(const PanelNode &node)
{
    if (const auto *tree = std::get_if<PanelNode::Tree>(&node.value))
        m_model->setItems(tree->items);
}

void PanelTreeView::clicked(int row, const PanelNodeActions &actions)
{
    // The cast turns a negative row into a huge number, so one test covers both ends.
    if (size_t(row) >= m_model->rows().size())
        return;
    // This is a copy because toggle() rebuilds the rows, which would invalidate a reference.
    const PanelTreeRows::Row shown = m_model->rows().at(size_t(row));
    if (shown.isFolder)
        m_model->toggle(shown.path);
    else if (actions.select)
        actions.select(shown.path);
}
