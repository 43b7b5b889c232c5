/*
 * Draws a foldable section as a painted header above a nested list of blocks. A click on the
 * header only reports the section through `toggle`; the fold itself changes when present() runs
 * again and works out the collapsed state anew. The nested list exists only while the section is
 * open, so its pointer doubles as the open state.
 */
#include "Views/Plugins/PanelSectionView.h"

#include "Views/Plugins/PanelNodeActions.h"
#include "Views/Plugins/PanelNodeList.h"
#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The section's header: its whole width takes the click that folds it.
class PanelSectionHeader : public QAbstractButton {
public:
    static constexpr int chevronFrame = 10;
    static constexpr int chevronSize = 9;

    explicit PanelSectionHeader(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        // The ignored width lets the header get narrower than its title, which paintEvent() then
        // elides.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFont(PanelStyle::caption(font(), true));
        setObjectName(QStringLiteral("panelSectionHeader"));
    }

    void show(const QString &title, bool collapsed)
    {
        m_collapsed = collapsed;
        // The painted text is cut to bound its cost, while assistive tools still get the whole
        // title.
        setText(PanelStyle::clipped(title));
        setAccessibleName(title);
        update();
    }

    // 10 above the text, where paintEvent() starts its line, and 3 below it; the width is left to
    // the column.
    QSize sizeHint() const override { return QSize(0, fontMetrics().height() + 10 + 3); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor colour = SidebarGlyph::secondary(palette());
        const QRect line(10, 10, std::max(0, width() - 20), fontMetrics().height());
        const QString symbol = m_collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down");
        painter.drawPixmap(QPoint(line.left() + (chevronFrame - chevronSize) / 2, line.center().y() - chevronSize / 2),
                           SidebarGlyph::pixmap(symbol, chevronSize, colour, devicePixelRatioF()));
        // The title begins after the chevron's frame and a gap of 4, at x = 10 + 10 + 4 = 24.
        const QRect title = line.adjusted(chevronFrame + 4, 0, 0, 0);
        painter.setPen(colour);
        painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, title.width()));
    }

private:
    bool m_collapsed = false;
};

} // namespace

PanelSectionView::PanelSectionView(Kind kind, const PanelNodeActions &actions, QWidget *parent)
    : PanelNodeView(kind, parent), m_actions(actions), m_header(new PanelSectionHeader(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        if (m_section && m_actions.toggle)
            m_actions.toggle(*m_section);
    });
}

void PanelSectionView::present(const PanelNode &node)
{
    const auto *section = std::get_if<PanelSection>(&node.value);
    if (!section)
        return;
    // The click handler needs the section after this call has returned, so a copy is kept rather
    // than a pointer into `node`.
    m_section = *section;
    const bool collapsed = m_actions.isCollapsed ? m_actions.isCollapsed(*section) : section->startsCollapsed;
    static_cast<PanelSectionHeader *>(m_header)->show(section->title, collapsed);
    if (collapsed) {
        // The pointer is already null when the list is destroyed, and Qt takes a deleted widget
        // out of its layout by itself.
        delete std::exchange(m_content, nullptr);
        return;
    }
    // A section that stays open keeps its list, so the views inside can be reused by setNodes().
    if (!m_content) {
        m_content = new PanelNodeList(m_actions, this);
        layout()->addWidget(m_content);
    }
    m_content->setNodes(section->children);
}
