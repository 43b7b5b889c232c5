#include "Views/Plugins/PluginPanelView.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Platform/NotificationHub.h"
#include "Views/Plugins/PanelNodeList.h"
#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarIconButton.h"
#include "Views/Sidebar/SidebarText.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// Renders under way in any panel of the program: a panel that asks every panel to redraw from
// inside its render would otherwise set two such panels redrawing each other for ever.
int rendersUnderWay = 0;

PanelNode panelSecondaryText(const QString &text)
{
    return PanelNode{PanelNode::Text{text, true}};
}

// Only what a person could open by hand: a regular file or a folder, never a pipe or a device,
// which would hang the read.
bool opensAsFile(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

} // namespace

PluginPanelView::PluginPanelView(PluginManager &plugins, const QString &panelID, Host host, QWidget *parent)
    : QWidget(parent),
      m_plugins(&plugins),
      m_panelID(panelID),
      m_host(std::move(host)),
      m_title(new QLabel),
      m_pluginName(SidebarText::label(QString(), SidebarText::Emphasis::tertiary, PanelStyle::caption2(font()))),
      m_refreshButton(new SidebarIconButton(QStringLiteral("arrow.clockwise"), tr("Draw this panel again"))),
      m_scroll(new QScrollArea),
      m_list(nullptr),
      m_refresh(this, [this] { refresh(); })
{
    setObjectName(QStringLiteral("pluginPanelView"));
    m_actions.select = [this](const QString &id) { selected(id); };
    m_actions.submit = [this](const QString &field, const QString &value) { submitted(field, value); };
    m_actions.isCollapsed = [this](const PanelSection &section) { return isCollapsed(section); };
    m_actions.toggle = [this](const PanelSection &section) { toggle(section); };

    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(PanelStyle::caption(font(), true));
    m_pluginName->setTextFormat(Qt::PlainText);
    // The title as wide as it needs while there is room, the plug-in's name right after it.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_title->setMinimumWidth(0);
    m_pluginName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_refreshButton->setObjectName(QStringLiteral("pluginPanelRefresh"));
    connect(m_refreshButton, &QToolButton::clicked, this, &PluginPanelView::refresh);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 8, 4);
    header->setSpacing(6);
    header->addWidget(m_title);
    header->addWidget(m_pluginName, 1);
    header->addWidget(m_refreshButton);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pluginPanelContent"));
    m_list = new PanelNodeList(m_actions, content);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setSpacing(0);
    stack->addWidget(m_list);
    stack->addStretch(1);
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(SidebarText::divider());
    column->addWidget(m_scroll, 1);

    NotificationHub &hub = NotificationHub::shared();
    connect(&hub, &NotificationHub::pluginPanelsNeedRefresh, this, [this] {
        if (rendersUnderWay == 0)
            requestRefresh();
    });
    connect(&hub, &NotificationHub::pluginCaretDidMove, this, &PluginPanelView::caretMoved);
    // What a panel offers may hang on a grant (running commands, the network): given or taken
    // in Manage Plugins, it shows at once.
    if (PluginPreferences *grants = plugins.preferences())
        connect(grants, &PluginPreferences::changed, this, &PluginPanelView::requestRefresh);
    showHeader(tr("Panel"), QString());
}

PluginPanelView::~PluginPanelView()
{
    // The node views report to this view until they are gone: they go first.
    delete std::exchange(m_list, nullptr);
}

void PluginPanelView::showHeader(const QString &title, const QString &pluginName)
{
    m_title->setText(PanelStyle::clipped(title));
    m_pluginName->setText(PanelStyle::clipped(pluginName));
    m_pluginName->setVisible(!pluginName.isEmpty());
}

void PluginPanelView::requestRefresh()
{
    // A request during a render is dropped, not queued; a hidden panel draws when shown.
    if (m_isRefreshing || !isVisible())
        return;
    m_refresh.request();
}

void PluginPanelView::refresh()
{
    if (m_isRefreshing || !m_plugins || !m_list)
        return;
    m_isRefreshing = true;
    ++rendersUnderWay;
    m_refreshButton->setEnabled(false);
    const auto found = m_plugins->panel(m_panelID);
    std::vector<PanelNode> nodes;
    if (found) {
        nodes = found->first->render(found->second.panelID);
        showHeader(found->second.title, found->second.pluginName);
    } else {
        nodes = {panelSecondaryText(tr("This panel's plugin is not loaded."))};
        showHeader(tr("Panel"), QString());
    }
    // Looked up again: the render may have reloaded the plug-ins.
    const auto owner = m_plugins ? m_plugins->panel(m_panelID) : std::nullopt;
    m_actions.change = {};
    if (owner && owner->first->changes(owner->second.panelID))
        m_actions.change = [this](const QString &field, const QString &value) { changed(field, value); };
    m_nodes = std::move(nodes);
    ++m_renderCount;
    m_list->setNodes(m_nodes);
    --rendersUnderWay;
    m_refreshButton->setEnabled(true);
    m_isRefreshing = false;
}

void PluginPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        refresh();
}

void PluginPanelView::caretMoved()
{
    if (!m_plugins || rendersUnderWay > 0)
        return;
    const auto found = m_plugins->panel(m_panelID);
    if (found && found->second.followsCaret)
        requestRefresh();
}

void PluginPanelView::selected(const QString &id)
{
    if (!m_plugins)
        return;
    const PluginManager::SelectResult result = m_plugins->select(m_panelID, id);
    if (result.failure) {
        if (m_host.presentError)
            m_host.presentError(tr("A plugin panel did not finish.") + QStringLiteral("\n\n") + *result.failure);
        return;
    }
    if (!result.handled)
        open(id);
}

void PluginPanelView::open(const QString &path)
{
    QString file = path;
    if (!path.startsWith(u'/')) {
        std::optional<QString> base = m_plugins ? m_plugins->repositoryRoot() : std::nullopt;
        if (!base && m_host.folderRoot)
            base = m_host.folderRoot();
        if (!base)
            return;
        file = QDir::cleanPath(*base + u'/' + path);
    }
    if (opensAsFile(file) && m_host.open)
        m_host.open(file);
}

void PluginPanelView::submitted(const QString &fieldID, const QString &value)
{
    if (!m_plugins)
        return;
    if (const std::optional<QString> failure = m_plugins->submit(m_panelID, fieldID, value))
        logFailure(*failure);
    // On the next turn: the field that submitted may be replaced by what the render returns.
    m_refresh.request();
}

void PluginPanelView::changed(const QString &fieldID, const QString &value)
{
    if (!m_plugins)
        return;
    if (const std::optional<QString> failure = m_plugins->change(m_panelID, fieldID, value))
        logFailure(*failure);
}

void PluginPanelView::logFailure(const QString &failure)
{
    const auto found = m_plugins ? m_plugins->panel(m_panelID) : std::nullopt;
    if (PluginRuntime *runtime = found ? m_plugins->runtime(found->second.pluginID) : nullptr)
        runtime->appendLog(failure);
}

bool PluginPanelView::isCollapsed(const PanelSection &section) const
{
    return m_sectionOverrides.value(section.id, section.startsCollapsed);
}

void PluginPanelView::toggle(const PanelSection &section)
{
    m_sectionOverrides.insert(section.id, !isCollapsed(section));
    // Every section of that id follows, without asking the plug-in.
    m_list->setNodes(m_nodes);
}
