#include "Core/Proxy/ProxySupervisor.h"

#include "Platform/SerialQueue.h"

ProxySupervisor &ProxySupervisor::shared()
{
    // Never destroyed: the application's shutdown stops the proxy explicitly, and nothing may
    // run on the queue after the main thread's objects are gone.
    static ProxySupervisor *const supervisor = new ProxySupervisor;
    return *supervisor;
}

ProxySupervisor::ProxySupervisor()
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.halvenor.proxy-supervisor")))
{
}

ProxySupervisor::~ProxySupervisor() = default;

void ProxySupervisor::reconsider()
{
    m_queue->async([this] { reconcile(); });
}

void ProxySupervisor::activate(std::function<Settings()> settings)
{
    m_queue->async([this, settings = std::move(settings)] {
        m_settings = settings;
        reconcile();
    });
}

void ProxySupervisor::shutDown()
{
    // Starting and stopping the proxy program come with the terminals; until then there is
    // no process of ours to stop, only the settings to forget.
    m_queue->sync([this] { m_settings = nullptr; });
}

void ProxySupervisor::toggleByUser()
{
    const bool stops = m_state.kind() == State::Kind::running || m_state.kind() == State::Kind::starting;
    m_queue->async([this, stops] {
        m_stoppedByUser = stops;
        m_startedByUser = !stops;
        reconcile();
    });
}

void ProxySupervisor::noteShell(const QObject *owner, bool running)
{
    m_queue->async([this, owner, running] {
        const bool hadShells = !m_shells.isEmpty();
        if (running)
            m_shells.insert(owner);
        else
            m_shells.remove(owner);
        // The first shell of a new round of terminals lifts the user's stop.
        if (!hadShells && !m_shells.isEmpty())
            m_stoppedByUser = false;
        reconcile();
    });
}

qsizetype ProxySupervisor::runningShellCount()
{
    qsizetype count = 0;
    m_queue->sync([this, &count] { count = m_shells.size(); });
    return count;
}

void ProxySupervisor::reconcile()
{
    // Without a settings provider there is nothing to reconcile with; activation brings one.
}
