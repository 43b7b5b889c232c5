/*
 * Binds a rows block to one painted list: present() fills the model, and a click travels back from
 * a line number to that row's id, which goes to the `select` action.
 */
#include "Views/Plugins/PanelRowsView.h"

#include "Views/Plugins/PanelListView.h"
#include "Views/Plugins/PanelNodeActions.h"
#include "Views/Plugins/PanelRowModel.h"

#include <QVBoxLayout>

PanelRowsView::PanelRowsView(Kind kind, const PanelNodeActions &actions, QWidget *parent)
    : PanelNodeView(kind, parent), m_model(new PanelRowModel), m_list(new PanelListView(m_model, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
    // `actions` is captured by reference, so it must outlive this view; `select` may be unset.
    connect(m_list, &PanelListView::lineClicked, this, [this, &actions](int row) {
        if (row < m_model->rows().size() && actions.select)
            actions.select(m_model->rows().at(row).id);
    });
}

void PanelRowsView::present(const PanelNode &node)
{
    if (const auto *rows = std::get_if<PanelNode::Rows>(&node.value))
        m_model->setRows(rows->rows);
}
