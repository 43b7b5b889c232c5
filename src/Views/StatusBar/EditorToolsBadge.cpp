/*
 * Shows the state of the window's editor tools on one button and flips their switch. The state is
 * worked out anew by dot() each time, and both the icon and the tooltip are built from it. A click
 * only writes the switch to the workspace; the button is redrawn when the workspace reports a
 * change, which requests follow through m_follow. The workspace is held by a QPointer and checked
 * before use, so the badge can outlive it.
 */
#include "Views/StatusBar/EditorToolsBadge.h"

#include "Core/Agent/AgentStream.h"
#include "Core/EditorTools/EditorContextServer.h"
#include "Core/Workspace/Workspace.h"
#include "Views/StatusBar/StatusBadge.h"
#include "Views/StatusBar/StatusBarStyle.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QToolButton>

EditorToolsBadge::EditorToolsBadge(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_button(StatusBadge::build(*this, m_divider, QStringLiteral("editorToolsButton"), QStringLiteral("MCP")))
    , m_follow(this, [this] { follow(); })
{
    setObjectName(QStringLiteral("editorToolsBadge"));
    // With this policy a right click is emitted as a signal carrying a point in the button's own
    // coordinates, which showMenu then maps to the screen.
    m_button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->setEditorToolsEnabled(!m_workspace->editorToolsEnabled());
    });
    connect(m_button, &QWidget::customContextMenuRequested, this, &EditorToolsBadge::showMenu);

    connect(&workspace, &Workspace::changed, this, [this] { m_follow.request(); });
    // Called directly, so the button has its icon, tooltip and colours before any change is
    // reported.
    follow();
}

// The order of the tests decides the result. A stored failure wins even while the tools are
// switched off; enabled without a failure gives listening if there is a socket path and waiting if
// not. A workspace that is gone reads as off, so follow can still draw.
EditorToolsBadge::Dot EditorToolsBadge::dot() const
{
    if (!m_workspace)
        return Dot::off;
    if (m_workspace->editorToolsFailure)
        return Dot::failed;
    if (!m_workspace->editorToolsEnabled())
        return Dot::off;
    return m_workspace->editorContext().socketPath() ? Dot::listening : Dot::waiting;
}

QString EditorToolsBadge::help() const
{
    const QString purpose = tr("Editor tools (MCP) — lets AI agents in this window's terminals and in the Claude panel "
                               "read your open files as you have typed them, and propose edits, which always ask first. "
                               "Off, nothing can reach this window.");
    QString state;
    switch (dot()) {
    case Dot::failed:
        // Only the reason is appended, with no hint about clicking, since a failure can be shown
        // with the switch on or off.
        state = tr("Could not start: ") + (m_workspace ? m_workspace->editorToolsFailure.value_or(QString()) : QString());
        break;
    case Dot::listening:
        state = tr("On and listening") + tr(" — click to turn off.");
        break;
    case Dot::waiting:
        state = tr("On — opens with the first terminal or agent") + tr(" — click to turn off.");
        break;
    case Dot::off:
        state = tr("Off — click to turn on.");
        break;
    }
    // The blank line matters: StatusBadge::tooltip splits there, so the purpose and the state
    // become separate paragraphs.
    return purpose + QStringLiteral("\n\n") + state;
}

// The badge is the menu's parent, so a menu that nobody deletes goes with the badge. The actions
// check the workspace again when triggered, because it may have gone since the menu was made.
QMenu *EditorToolsBadge::makeMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("editorToolsMenu"));
    menu->addAction(tr("Set Up Claude Code Integration…"), this, [this] {
        if (m_workspace)
            m_workspace->setUpClaudeCodeIntegration();
    });
    QAction *copy = menu->addAction(tr("Copy MCP Config"), this, [this] {
        if (m_workspace)
            copyConfiguration(*m_workspace);
    });
    // Decided once, as the menu is made. If the tools are turned off while it is open, the action
    // still runs and copyConfiguration copes with a missing socket.
    copy->setEnabled(m_workspace && m_workspace->editorToolsEnabled());
    return menu;
}

void EditorToolsBadge::copyConfiguration(Workspace &workspace)
{
    const std::optional<QString> socket = workspace.editorContextSocketPath();
    // Without a socket the clipboard keeps what it held.
    if (!socket)
        return;
    QGuiApplication::clipboard()->setText(AgentStream::mcpConfiguration(*socket));
}

void EditorToolsBadge::showMenu(const QPoint &at)
{
    QMenu *menu = makeMenu();
    // popup returns at once, so the menu has to outlive this call and delete itself on closing.
    // This is set here and not in makeMenu, whose other callers own their menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_button->mapToGlobal(at));
}

// Listening and waiting share the working colour and differ only in shape: filled for listening, a
// ring for waiting. Failed and off are filled dots in the attention and secondary colours.
QIcon EditorToolsBadge::dotIcon(Dot dot) const
{
    const QPalette &bar = palette();
    const QColor colour = dot == Dot::failed ? StatusBarStyle::attention(bar)
                          : dot == Dot::off  ? StatusBarStyle::secondary(bar)
                                             : StatusBadge::working(bar);
    return StatusBadge::dot(colour, dot == Dot::waiting ? StatusBadge::DotShape::ring : StatusBadge::DotShape::filled,
                            devicePixelRatioF());
}

void EditorToolsBadge::follow()
{
    const Dot current = dot();
    m_button->setIcon(dotIcon(current));
    m_button->setToolTip(StatusBadge::tooltip(help()));
    StatusBarStyle::setDividerColour(*m_divider, StatusBarStyle::hairline(palette()));
    StatusBarStyle::setTextColour(*m_button, palette().color(QPalette::WindowText));
}

void EditorToolsBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icon is a pixmap with its colours painted in, so a new palette shows only once follow
    // draws it again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        m_follow.request();
}
