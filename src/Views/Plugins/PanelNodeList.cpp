/*
 * Turns a list of panel nodes into a column of views, one per node in the same order. `setNodes`
 * matches views to nodes by position: a view whose kind still fits is kept and presented with the
 * new node, and others are replaced through `make`. A view's kind is the variant index of its
 * node's value, which ties the two together.
 */
#include "Views/Plugins/PanelNodeList.h"

#include "Views/Plugins/CommitGraphView.h"
#include "Views/Plugins/PanelActionsView.h"
#include "Views/Plugins/PanelButtonView.h"
#include "Views/Plugins/PanelFieldView.h"
#include "Views/Plugins/PanelLabelView.h"
#include "Views/Plugins/PanelNodeActions.h"
#include "Views/Plugins/PanelRowsView.h"
#include "Views/Plugins/PanelSectionView.h"
#include "Views/Plugins/PanelTreeView.h"

#include <QVBoxLayout>

#include <type_traits>
#include <variant>

namespace {

// Gives the position of a type among a variant's alternatives: in a variant of A, B and C, B gives
// 1 and an absent type gives 3. The pointer serves only to deduce the types and is never read.
template <typename Alternative, typename... Alternatives>
constexpr PanelNodeView::Kind indexIn(const std::variant<Alternatives...> *)
{
    constexpr bool same[] = {std::is_same_v<Alternative, Alternatives>...};
    for (PanelNodeView::Kind index = 0; index < sizeof...(Alternatives); ++index)
        if (same[index])
            return index;
    return sizeof...(Alternatives);
}

// The kind of the blocks that hold an `Alternative`.
template <typename Alternative>
constexpr PanelNodeView::Kind kindOf()
{
    return indexIn<Alternative>(static_cast<const decltype(PanelNode::value) *>(nullptr));
}

// A block this build draws nothing for yet: it keeps its place, so the blocks after it keep
// theirs and their state.
class PanelEmptyNodeView : public PanelNodeView {
public:
    using PanelNodeView::PanelNodeView;
    void present(const PanelNode &) override {}
    QSize sizeHint() const override { return QSize(0, 0); }
};

} // namespace

// The actions are kept by reference and passed on to the views, so they must outlive this list.
PanelNodeList::PanelNodeList(const PanelNodeActions &actions, QWidget *parent)
    : QWidget(parent), m_actions(actions), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

PanelNodeView *PanelNodeList::make(const PanelNode &node)
{
    const PanelNodeView::Kind kind = node.value.index();
    // Case labels must be constants, which is why `kindOf` is constexpr.
    switch (kind) {
    case kindOf<PanelNode::Heading>():
    case kindOf<PanelNode::Text>():
        return new PanelLabelView(kind, this);
    case kindOf<PanelNode::Rows>():
        return new PanelRowsView(kind, m_actions, this);
    case kindOf<PanelNode::Tree>():
        return new PanelTreeView(kind, m_actions, this);
    case kindOf<PanelField>():
        return new PanelFieldView(kind, m_actions, PanelFieldClock::system(), this);
    case kindOf<PanelNode::Actions>():
        return new PanelActionsView(kind, m_actions, this);
    case kindOf<PanelButton>():
        return new PanelButtonView(kind, m_actions, this);
    case kindOf<PanelSection>():
        return new PanelSectionView(kind, m_actions, this);
    case kindOf<PanelNode::Graph>():
        return new CommitGraphView(kind, this);
    }
    return new PanelEmptyNodeView(kind, this);
}

// Going from heading, rows to heading, text, rows keeps the heading's view, replaces the rows view
// with a text view, and makes a new rows view at the end, without the old one's state.
void PanelNodeList::setNodes(const std::vector<PanelNode> &nodes)
{
    for (size_t index = 0; index < nodes.size(); ++index) {
        const PanelNode &node = nodes[index];
        const qsizetype at = qsizetype(index);
        if (at == m_views.size()) {
            m_views.append(make(node));
            m_column->addWidget(m_views.last());
        } else if (m_views[at]->kind() != node.value.index()) {
            PanelNodeView *made = make(node);
            // `m_views` already holds the new view when the old one is destroyed. Deletion also
            // takes the old view out of the layout, which frees position `at` for the insertion
            // below.
            delete std::exchange(m_views[at], made);
            m_column->insertWidget(int(at), made);
        }
        // Reused views get the node too, even if it is unchanged; each view decides what to
        // redraw.
        m_views[at]->present(node);
    }
    // Surplus views go from the end. Deleting a field's view sends the text it has waiting.
    while (m_views.size() > qsizetype(nodes.size()))
        delete m_views.takeLast();
}
