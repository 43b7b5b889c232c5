#include "Core/Session/WindowSession.h"

#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/TextChangeDebounce.h"
#include "Platform/MainThread.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include <QPointer>

WindowSession::WindowSession(std::unique_ptr<SessionSnapshotStore> snapshots, UserDefaults &defaults,
                             QString manifestKey, QObject *parent)
    : QObject(parent),
      m_snapshots(std::move(snapshots)),
      m_defaults(defaults),
      m_manifestKey(std::move(manifestKey)),
      m_backupDebounce(new TextChangeDebounce(backupQuietMs, backupMaxWaitMs, [this] { emit backupDue(); }, this))
{
    // Edits in any window restart the timer of every window; each then works on its own.
    connect(&NotificationHub::shared(), &NotificationHub::documentTextChanged, m_backupDebounce,
            &TextChangeDebounce::poke);
}

WindowSession::~WindowSession() = default;

// A manifest stored before the backups it names are on disk would, after a crash in between,
// name backups that are missing or older than it says; so it waits behind them on the writer.
void WindowSession::storeManifestWhenWritten(const QByteArray &data)
{
    const quint64 number = ++m_lastManifestNumber;
    m_queuedManifests.insert(number, data);
    m_snapshots->afterWrites([self = QPointer<WindowSession>(this), number] {
        MainThread::post([self, number] {
            if (self)
                self->storeQueuedManifest(number);
        });
    });
}

void WindowSession::storeQueuedManifest(quint64 number)
{
    const auto found = m_queuedManifests.constFind(number);
    if (found == m_queuedManifests.cend())
        return;
    m_defaults.set(*found, m_manifestKey);
    m_queuedManifests.erase(m_queuedManifests.cbegin(), std::next(found));
}

void WindowSession::storeLatestQueuedManifest()
{
    if (m_queuedManifests.isEmpty())
        return;
    m_defaults.set(m_queuedManifests.last(), m_manifestKey);
    m_queuedManifests.clear();
}
