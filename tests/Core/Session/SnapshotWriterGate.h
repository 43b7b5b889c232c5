#pragma once

#include "Core/Session/SessionSnapshotStore.h"

#include <QDateTime>
#include <QString>

#include <future>

// Holds the process's one writer of backups until it is opened: a prune of a folder of its own
// asks this clock for the time, and the clock waits. Whatever is queued meanwhile waits behind.
class SnapshotWriterGate {
public:
    explicit SnapshotWriterGate(const QString &folder)
        : m_store(folder, [opened = m_opened] {
              opened.wait();
              return QDateTime::currentDateTimeUtc();
          })
    {
        m_store.prune({});
    }
    ~SnapshotWriterGate() { open(); }

    void open()
    {
        if (!m_isOpen)
            m_promise.set_value();
        m_isOpen = true;
    }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_opened = m_promise.get_future().share();
    bool m_isOpen = false;
    SessionSnapshotStore m_store;
};
