#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class SessionSnapshotStore;
class TextChangeDebounce;
class UserDefaults;

// What a window keeps of its session while it runs: the store its unsaved text is backed up
// to, the debounce that starts a backup pass once edits pause, and the manifests waiting for
// the backups they name to reach the disk. The pass itself is the window's: this asks for it
// with `backupDue`. Main thread only.
class WindowSession : public QObject {
    Q_OBJECT

public:
    // An edit reaches the backups at most this long after it is made, whether typing pauses or
    // goes on: a pass follows a second after the first edit since the last one. A pass after
    // an edit costs the main thread a fraction of a millisecond (it hands the edits on to the
    // store's journal), so keeping up with typing costs nothing a person feels.
    static constexpr int backupQuietMs = 1000;
    static constexpr int backupMaxWaitMs = 1000;

    WindowSession(std::unique_ptr<SessionSnapshotStore> snapshots, UserDefaults &defaults, QString manifestKey,
                  QObject *parent = nullptr);
    ~WindowSession() override;

    SessionSnapshotStore &snapshots() const { return *m_snapshots; }
    // For tests: the debounce that starts the backup pass.
    TextChangeDebounce &backupDebounce() const { return *m_backupDebounce; }

    // The manifest is stored once the backups queued before it are on disk; each waits under
    // its number, and storing one drops those queued before it.
    void storeManifestWhenWritten(const QByteArray &data);
    // Stores the newest queued manifest now, for when every backup is known to be written.
    void storeLatestQueuedManifest();
    // Drops the queued manifests, which would otherwise be stored later.
    void forgetQueuedManifests() { m_queuedManifests.clear(); }

signals:
    // Edits have paused (or gone on too long): the window backs up its unsaved text.
    void backupDue();

private:
    void storeQueuedManifest(quint64 number);

    std::unique_ptr<SessionSnapshotStore> m_snapshots;
    UserDefaults &m_defaults;
    const QString m_manifestKey;
    TextChangeDebounce *m_backupDebounce;
    QMap<quint64, QByteArray> m_queuedManifests;
    quint64 m_lastManifestNumber = 0;
};
