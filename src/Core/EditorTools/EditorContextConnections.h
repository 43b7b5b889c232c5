#pragma once

#include "Core/EditorTools/MCPService.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <memory>
#include <unordered_map>

#include <sys/resource.h>

class QSocketNotifier;

// The socket side of a window's editor-tools server, living on the server's own thread: it
// accepts clients on the listening descriptor, cuts what each sends into lines, hands every line
// to the JSON-RPC layer and writes each reply back as one line. Everything but
// `interruptWrites` runs on the object's thread.
class EditorContextConnections : public QObject {
    Q_OBJECT

public:
    // Bytes read from a client at once.
    static constexpr qsizetype readSize = 16'384;
    // A client whose unfinished line grows past this many bytes is dropped without a reply.
    static constexpr qsizetype lineLimit = 4'194'304;
    // A reply not sent within this time is abandoned and its client dropped: a client that stops
    // reading holds nobody up for longer.
    static constexpr int sendTimeoutMs = 5'000;
    // Clients of one window at once: past it, or past the descriptors the server may take, the
    // client idle longest is dropped to make room for the newcomer.
    static constexpr qsizetype clientLimit = 64;
    // Descriptors of the process the server never takes, so that idle clients can never keep a
    // save, a thread's wake-up pipe or a terminal's pty from being opened.
    static constexpr rlim_t reservedDescriptors = 64;
    // How long accepting rests after the system refused a descriptor: the listener stays
    // readable meanwhile, and trying again at once would spin.
    static constexpr int acceptPauseMs = 250;

    explicit EditorContextConnections(std::shared_ptr<const MCPService> service);
    ~EditorContextConnections() override;

    // Takes over a listening descriptor and accepts clients on it from now on.
    void listen(int descriptor);
    // Ends every client and closes the listening descriptor.
    void closeAll();
    // Any thread: makes a write that waits on a client give up at once, so that closing never
    // waits for a client that stopped reading.
    void interruptWrites();

    qsizetype connectionCount() const { return qsizetype(m_connections.size()); }

private:
    struct Connection;
    struct ReplyRoute;

    void acceptWaiting();
    void pauseAccepting();
    void accept(int descriptor);
    // Drops the client idle longest; false when there is none.
    bool dropLongestIdle();
    void read(quint64 id);
    void endOfInput(quint64 id);
    void reply(quint64 id, const MCPService::Reply &reply);
    // False when the client had to be dropped.
    bool send(Connection &connection, QByteArray bytes);
    void finish(quint64 id);
    void closeDescriptor(int descriptor);
    Connection *connection(quint64 id) const;

    const std::shared_ptr<const MCPService> m_service;
    // Where replies completed on other threads find this object while it lives.
    const std::shared_ptr<ReplyRoute> m_route;
    int m_listener = -1;
    QSocketNotifier *m_listenerNotifier = nullptr;
    // By a number of their own, never reused: a late reply never reaches a newer client that
    // was given the same descriptor.
    std::unordered_map<quint64, std::unique_ptr<Connection>> m_connections;
    quint64 m_nextID = 1;
    // Counts accepts, reads and replies: a client's last one tells how long it has been idle.
    quint64 m_activity = 0;
    // The clients' descriptors, which `interruptWrites` shuts down from another thread; closed
    // only while this is held.
    QMutex m_descriptorsLock;
    QSet<int> m_descriptors;
};
