#include "Views/StatusBar/StatusBarView.h"

#include "Core/Proxy/ProxySupervisor.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/EditorSession.h"
#include "Views/EditorArea/PaneContent.h"
#include "Views/StatusBar/EditorToolsBadge.h"
#include "Views/StatusBar/ModelProxyBadge.h"
#include "Views/StatusBar/StatusBarContent.h"
#include "Views/StatusBar/StatusBarStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

StatusBarView::StatusBarView(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_ready(new QLabel(tr("Ready"), this))
    , m_content(new StatusBarContent(workspace, this))
    , m_editorTools(new EditorToolsBadge(workspace, this))
    , m_modelProxy(new ModelProxyBadge(ProxySupervisor::shared(), AppSettings::shared(), this))
    , m_follow(this, [this] { follow(); })
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(StatusBarStyle::height);
    // The window's own bar colour, as under a native status bar.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    m_ready->setObjectName(QStringLiteral("ready"));
    m_ready->setFont(StatusBarStyle::font(font()));
    StatusBarStyle::setTextColour(*m_ready, StatusBarStyle::secondary(palette()));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(StatusBarStyle::padding, 0, StatusBarStyle::padding, 0);
    row->setSpacing(0);
    // One of the two is shown and takes the whole row.
    row->addWidget(m_ready, 1);
    row->addWidget(m_content, 1);
    row->addSpacing(StatusBarStyle::spacing);
    row->addWidget(m_editorTools, 0, Qt::AlignVCenter);
    row->addSpacing(StatusBarStyle::spacing);
    row->addWidget(m_modelProxy, 0, Qt::AlignVCenter);

    connect(&workspace, &Workspace::changed, this, [this] { m_follow.request(); });
    follow();
}

void StatusBarView::follow()
{
    EditorDocument *active = m_workspace ? m_workspace->activeDocument() : nullptr;
    m_content->setDocument(active, active ? activeEditor(*active) : nullptr);
    m_content->setVisible(active != nullptr);
    m_ready->setVisible(active == nullptr);
}

EditorSession *StatusBarView::activeEditor(EditorDocument &document) const
{
    // The active pane makes its editor of the document to show it, maybe later in this turn
    // than the bar looks: the one made here is the one the pane then finds.
    return PaneContent::showsAsDiff(document) ? nullptr : EditorSession::in(document, m_workspace->activeGroupID());
}

void StatusBarView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        StatusBarStyle::setTextColour(*m_ready, StatusBarStyle::secondary(palette()));
}
