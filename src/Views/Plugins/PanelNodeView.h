#pragma once

#include "Core/Plugins/PanelNode.h"

#include <QWidget>

#include <cstddef>

// The view of one block of a plug-in panel. A new render hands each view the block now at its
// place when the kind is the same, so what the person did in it (a field's text, a tree's
// collapsed folders) lives on.
class PanelNodeView : public QWidget {
public:
    // Which kind of block the view draws: the index of `PanelNode::value`'s alternative.
    using Kind = std::size_t;

    PanelNodeView(Kind kind, QWidget *parent = nullptr) : QWidget(parent), m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // Draws `node`, which is of the view's kind.
    virtual void present(const PanelNode &node) = 0;

private:
    Kind m_kind;
};
