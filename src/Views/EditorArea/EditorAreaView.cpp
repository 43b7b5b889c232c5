/*
 * Turns the workspace's groups into pane widgets. Workspace and settings changes both request the
 * same deferred refresh, which either shows the welcome view or drops stale panes, arranges the
 * remaining ones and configures each. Panes live in m_panes by group id and survive a rebuild of
 * the dividers around them, so an arrangement can change without making its panes anew.
 * m_arrangement is the outermost widget in the layout: a pane itself in the single layout,
 * otherwise a splitter.
 */
#include "Views/EditorArea/EditorAreaView.h"

#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Views/EditorArea/EditorPaneView.h"
#include "Views/EditorArea/PaneSplitter.h"
#include "Views/PaneColours.h"
#include "Views/Welcome/WelcomeView.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

EditorAreaView::EditorAreaView(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_welcome(new WelcomeView(workspace, this))
{
    setObjectName(QStringLiteral("editorArea"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_welcome);

    connect(&workspace, &Workspace::changed, this, [this] { m_refresh.request(); });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this] { m_refresh.request(); });
    refresh();
}

EditorAreaView::~EditorAreaView() = default;

QList<EditorPaneView *> EditorAreaView::panes() const
{
    QList<EditorPaneView *> shown;
    if (!showsWelcome())
        for (const QUuid &id : m_shownPanes)
            shown << m_panes.value(id);
    return shown;
}

bool EditorAreaView::showsWelcome() const
{
    // isHidden reports the welcome view's own state; isVisible would also be false while the
    // window is not on screen yet.
    return !m_welcome->isHidden();
}

void EditorAreaView::refreshNow()
{
    if (m_refresh.isPending())
        refresh();
}

void EditorAreaView::refresh()
{
    const PaneColours theme = PaneColours::of(AppSettings::shared().currentTheme());
    if (const QColor background = AppSettings::shared().currentTheme().background; background != m_paintedBackground) {
        m_paintedBackground = background;
        update();
    }
    const SplitLayout layout = m_workspace.layout();
    // An empty window that is split still shows its panes. The arrangement is only hidden here,
    // and m_arrangedPanes is kept, so arrange can show it again without rebuilding.
    if (m_workspace.documents().isEmpty() && layout == SplitLayout::single) {
        m_welcome->show();
        if (m_arrangement)
            m_arrangement->hide();
        m_shownPanes.clear();
        return;
    }
    m_welcome->hide();

    const QList<EditorGroup> &groups = m_workspace.groups();
    // Either number can be the smaller: four places and three groups give three panes.
    const qsizetype count = std::min<qsizetype>(SplitLayouts::paneCount(layout), groups.size());
    QList<QUuid> shown;
    for (qsizetype index = 0; index < count; ++index)
        shown << groups.at(index).id;
    // Dropping comes first, so that arrange moves only surviving panes and never meets a deleted
    // m_arrangement.
    dropPanesExcept(shown);
    arrange(layout, shown);
    m_shownPanes = shown;

    for (PaneSplitter *splitter : std::as_const(m_splitters))
        splitter->setColours(theme.background, theme.separator());
    for (qsizetype index = 0; index < count; ++index) {
        const EditorGroup &group = groups.at(index);
        const bool active = group.id == m_workspace.activeGroupID();
        pane(group.id)->configure(group, index, active, active && groups.size() >= 2, theme);
    }
}

void EditorAreaView::arrange(SplitLayout layout, const QList<QUuid> &shown)
{
    // Order counts in this comparison. Returning here also keeps the divider positions, because
    // the even division below follows only a rebuild.
    if (m_arrangedLayout == layout && m_arrangedPanes == shown) {
        if (m_arrangement)
            m_arrangement->show();
        return;
    }
    // Asked before the panes move, since changing a widget's parent hides it and takes the
    // keyboard from it.
    const bool hadKeyboard = isAncestorOf(QApplication::focusWidget());
    // Out of the old dividers first, so that removing those spares the panes.
    for (EditorPaneView *held : std::as_const(m_panes))
        held->setParent(this);
    // The cast yields null for a lone pane, which must live on. Deleting the outer splitter of a
    // grid deletes its row splitters too, so m_splitters is emptied with it.
    if (auto *old = qobject_cast<PaneSplitter *>(m_arrangement))
        delete old;
    m_splitters.clear();

    QList<QWidget *> parts;
    for (const QUuid &id : shown)
        parts << pane(id);
    switch (layout) {
    case SplitLayout::single: m_arrangement = parts.first(); break;
    case SplitLayout::twoColumns:
    case SplitLayout::threeColumns: m_arrangement = split(Qt::Horizontal, parts); break;
    case SplitLayout::twoRows: m_arrangement = split(Qt::Vertical, parts); break;
    // Four panes make rows of two and two, three make two and one, and two make a single row.
    case SplitLayout::grid: {
        // Each row has dividers of its own; a missing pane leaves its place out.
        QList<QWidget *> rows{split(Qt::Horizontal, parts.mid(0, 2))};
        if (parts.size() > 2)
            rows << split(Qt::Horizontal, parts.mid(2));
        m_arrangement = split(Qt::Vertical, rows);
        break;
    }
    }
    static_cast<QVBoxLayout *>(this->layout())->addWidget(m_arrangement);
    for (QWidget *part : std::as_const(parts))
        part->show();
    m_arrangement->show();
    for (PaneSplitter *splitter : std::as_const(m_splitters))
        splitter->divideEvenly();
    m_arrangedLayout = layout;
    m_arrangedPanes = shown;
    if (hadKeyboard)
        m_workspace.focusEditorInActiveGroup();
}

PaneSplitter *EditorAreaView::split(Qt::Orientation orientation, const QList<QWidget *> &parts)
{
    auto *splitter = new PaneSplitter(orientation, this);
    for (QWidget *part : parts)
        splitter->addWidget(part);
    m_splitters << splitter;
    return splitter;
}

EditorPaneView *EditorAreaView::pane(const QUuid &groupID)
{
    // A new id gets a null entry, filled through this reference. Nothing may insert into m_panes
    // in between, as a rehash would invalidate it.
    EditorPaneView *&held = m_panes[groupID];
    if (!held)
        held = new EditorPaneView(m_workspace, this);
    return held;
}

void EditorAreaView::dropPanesExcept(const QList<QUuid> &kept)
{
    for (auto entry = m_panes.begin(); entry != m_panes.end();) {
        if (kept.contains(entry.key())) {
            ++entry;
            continue;
        }
        EditorPaneView *gone = entry.value();
        entry = m_panes.erase(entry);
        // A lone pane is also the arrangement, so the pointer is cleared before the pane is
        // deleted.
        if (gone == m_arrangement)
            m_arrangement = nullptr;
        delete gone;
    }
}

void EditorAreaView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppSettings::shared().currentTheme().background);
}
