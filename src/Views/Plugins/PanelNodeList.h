#pragma once

#include "Core/Plugins/PanelNode.h"

#include <QList>
#include <QWidget>

#include <vector>

class PanelNodeView;
class QVBoxLayout;
struct PanelNodeActions;

// A column of node views, one per block in order: the top of a plug-in panel and the inside
// of each open section. A new list of blocks reuses the view at each place when its kind is
// the same and makes a new one where it is not.
class PanelNodeList : public QWidget {
    Q_OBJECT

public:
    // `actions` must outlive the list.
    explicit PanelNodeList(const PanelNodeActions &actions, QWidget *parent = nullptr);

    void setNodes(const std::vector<PanelNode> &nodes);
    const QList<PanelNodeView *> &views() const { return m_views; }

private:
    PanelNodeView *make(const PanelNode &node);

    const PanelNodeActions &m_actions;
    QVBoxLayout *m_column;
    QList<PanelNodeView *> m_views;
};
