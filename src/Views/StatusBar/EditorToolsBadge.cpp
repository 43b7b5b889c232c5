#include "Views/StatusBar/EditorToolsBadge.h"

#include "Core/Agent/AgentStream.h"
#include "Core/EditorTools/EditorContextServer.h"
#include "Core/Workspace/Workspace.h"
#include "Views/StatusBar/StatusBarStyle.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int dotSize = 6;
// Between the dot and the word, beyond what the style puts beside a button's icon.
constexpr int dotGap = 2;

// The green of something working, a shade darker on a light bar so it stays visible.
QColor working(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(48, 209, 88) : QColor(36, 160, 64);
}

} // namespace

EditorToolsBadge::EditorToolsBadge(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_divider(StatusBarStyle::makeDivider(this))
    , m_button(new QToolButton(this))
    , m_follow(this, [this] { follow(); })
{
    setObjectName(QStringLiteral("editorToolsBadge"));
    m_button->setObjectName(QStringLiteral("editorToolsButton"));
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setIconSize(QSize(dotSize + dotGap, dotSize));
    m_button->setText(QStringLiteral("MCP"));
    m_button->setFont(StatusBarStyle::font(font()));
    m_button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->setEditorToolsEnabled(!m_workspace->editorToolsEnabled());
    });
    connect(m_button, &QWidget::customContextMenuRequested, this, &EditorToolsBadge::showMenu);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(StatusBarStyle::spacing);
    row->addWidget(m_divider, 0, Qt::AlignVCenter);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    connect(&workspace, &Workspace::changed, this, [this] { m_follow.request(); });
    follow();
}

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
    return purpose + QStringLiteral("\n\n") + state;
}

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
    copy->setEnabled(m_workspace && m_workspace->editorToolsEnabled());
    return menu;
}

void EditorToolsBadge::copyConfiguration(Workspace &workspace)
{
    const std::optional<QString> socket = workspace.editorContextSocketPath();
    if (!socket)
        return;
    QGuiApplication::clipboard()->setText(AgentStream::mcpConfiguration(*socket));
}

void EditorToolsBadge::showMenu(const QPoint &at)
{
    QMenu *menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_button->mapToGlobal(at));
}

QIcon EditorToolsBadge::dotIcon(Dot dot) const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(QSize(dotSize + dotGap, dotSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &bar = palette();
    const QColor colour = dot == Dot::failed ? StatusBarStyle::attention(bar)
                          : dot == Dot::off  ? StatusBarStyle::secondary(bar)
                                             : working(bar);
    if (dot == Dot::waiting) {
        // A ring of one pixel, drawn inside the dot's square.
        painter.setPen(QPen(colour, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(0.5, 0.5, dotSize - 1, dotSize - 1));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(0, 0, dotSize, dotSize));
    }
    painter.end();
    QIcon icon;
    // The same pixmap whether the button is enabled or not: the dot is the state, not the button's.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Active);
    return icon;
}

void EditorToolsBadge::follow()
{
    const Dot current = dot();
    m_button->setIcon(dotIcon(current));
    // As rich text, so that the long first paragraph wraps instead of running off the screen.
    QString paragraphs;
    for (const QString &paragraph : help().split(QStringLiteral("\n\n")))
        paragraphs += QStringLiteral("<p>") + paragraph.toHtmlEscaped() + QStringLiteral("</p>");
    m_button->setToolTip(paragraphs);
    StatusBarStyle::setDividerColour(*m_divider, StatusBarStyle::hairline(palette()));
    StatusBarStyle::setTextColour(*m_button, palette().color(QPalette::WindowText));
}

void EditorToolsBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        m_follow.request();
}
