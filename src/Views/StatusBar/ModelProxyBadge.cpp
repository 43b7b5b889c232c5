/*
 * Shows the proxy supervisor's state as a coloured dot and acts on a click. Signals from the
 * supervisor and the settings request follow through m_follow, which rebuilds icon, tooltip and
 * colours from what both say at that time. Whether a runnable program is configured decides the
 * rest: with one, a click toggles the proxy; without one, it opens the explanation. The tooltip
 * makes the same test, so it announces what the click will do.
 */
#include "Views/StatusBar/ModelProxyBadge.h"

#include "Core/Proxy/ModelProxyStatus.h"
#include "Core/Settings/AppSettings.h"
#include "Views/StatusBar/ModelProxyExplanation.h"
#include "Views/StatusBar/StatusBadge.h"
#include "Views/StatusBar/StatusBarStyle.h"

#include <QEvent>
#include <QToolButton>

// build fills m_divider through a reference while m_button is being initialised. m_divider must
// stay declared before m_button: its null default would otherwise run afterwards and wipe the
// pointer that follow dereferences.
ModelProxyBadge::ModelProxyBadge(ProxySupervisor &proxy, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_proxy(proxy)
    , m_settings(&settings)
    , m_button(StatusBadge::build(*this, m_divider, QStringLiteral("modelProxyButton"), QStringLiteral("Proxy")))
    , m_follow(this, [this] { follow(); })
{
    setObjectName(QStringLiteral("modelProxyBadge"));
    connect(m_button, &QToolButton::clicked, this, &ModelProxyBadge::click);
    connect(&proxy, &ProxySupervisor::stateChanged, this, [this] { m_follow.request(); });
    connect(&settings, &AppSettings::proxyExecutablePathChanged, this, [this] { m_follow.request(); });
    connect(&settings, &AppSettings::changed, this, [this] { m_follow.request(); });
    follow();
}

// Asked anew on each call, so a changed path counts at the next click. Settings that are gone
// count as not installed.
bool ModelProxyBadge::isInstalled() const
{
    return m_settings && m_settings->proxySupervisorSettings().configuration.runnableExecutable().has_value();
}

QColor ModelProxyBadge::dotColour() const
{
    using Kind = ProxySupervisor::State::Kind;
    switch (m_proxy.state().kind()) {
    case Kind::running: return StatusBadge::working(palette());
    case Kind::failed: return StatusBarStyle::attention(palette());
    case Kind::starting: return StatusBadge::pending(palette());
    case Kind::stopped:
    case Kind::notInstalled: break;
    }
    // Stopped and not installed leave the switch and share this quiet colour.
    return StatusBarStyle::secondary(palette());
}

QString ModelProxyBadge::help() const
{
    const QString purpose = tr("Model proxy — a local address that lets command-line AI tools in your terminals use "
                               "the AI accounts you are signed in to. Halvenor starts it with your first terminal and "
                               "stops it after the last.")
                            + QStringLiteral("\n\n");
    // Tested before the supervisor's state, which is not mentioned at all without a runnable
    // program.
    if (!isInstalled())
        return purpose + tr("Not installed — click to learn more.");
    const ProxySupervisor::State state = m_proxy.state();
    using Kind = ProxySupervisor::State::Kind;
    // Starting counts as running: a click then offers to stop it, while stopped and failed offer
    // to start it.
    const bool runs = state.kind() == Kind::running || state.kind() == Kind::starting;
    return purpose + ModelProxyStatus::describe(state) + tr(" — click to ") + (runs ? tr("stop it.") : tr("start it."));
}

void ModelProxyBadge::click()
{
    if (isInstalled())
        m_proxy.toggleByUser();
    else
        explain();
}

void ModelProxyBadge::explain()
{
    // The pop-up deletes itself on closing, which clears this QPointer. So one is open at a time,
    // and a later click can open a new one.
    if (m_explanation)
        return;
    m_explanation = new ModelProxyExplanation(this);
    m_explanation->showBeside(*m_button);
}

void ModelProxyBadge::follow()
{
    m_button->setIcon(StatusBadge::dot(dotColour(), StatusBadge::DotShape::filled, devicePixelRatioF()));
    m_button->setToolTip(StatusBadge::tooltip(help()));
    StatusBarStyle::setDividerColour(*m_divider, StatusBarStyle::hairline(palette()));
    StatusBarStyle::setTextColour(*m_button, palette().color(QPalette::WindowText));
}

void ModelProxyBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        m_follow.request();
}
