#pragma once

#include "Platform/InstanceChannelError.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>

class QLocalServer;
class QLocalSocket;

// One instance per user: the first launch listens on a socket in the user's private runtime
// folder, and a later launch hands its paths over that socket and ends. The socket is the
// user's alone (owner-only, in an owner-only folder) and both ends check that the other runs as
// the same user; only absolute paths are taken, anything else is refused with a message.
//
// The listening side lives on the main thread. `handOver` needs no application object, so a
// second launch can answer before it connects to a display.
class InstanceChannel : public QObject {
    Q_OBJECT

public:
    // How long either side waits for the other before giving up.
    static constexpr int answerTimeoutMs = 5000;

    // "com.halvenor.editor.socket" in the user's runtime folder.
    [[nodiscard]] static std::expected<QString, InstanceChannelError> defaultSocketPath();
    // The lock a launch holds from its first look at the socket until it listens there or has
    // handed over, so that two launches at once never both listen.
    static QString lockPath(const QString &socketPath);

    // Hands `paths` to the instance listening at `socketPath` and waits for its answer: true
    // when it took them, false when no instance listens there (no socket, or one left behind
    // by a run that ended without removing it), an error when it refused them or did not
    // answer in time.
    [[nodiscard]] static std::expected<bool, InstanceChannelError> handOver(const QString &socketPath,
                                                                            const QStringList &paths,
                                                                            int timeoutMs = answerTimeoutMs);

    explicit InstanceChannel(QString socketPath, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Listens at the socket path, replacing a socket that no instance listens at any more.
    // Call it while holding the lock at `lockPath`.
    [[nodiscard]] std::expected<void, InstanceChannelError> listen();
    bool isListening() const;
    const QString &socketPath() const { return m_socketPath; }

    // Whether the process at the other end of `socketDescriptor` runs as this process's user.
    static bool peerIsThisUser(qintptr socketDescriptor);

signals:
    // A later launch handed these absolute paths over; empty when it named none. Emitted once
    // that launch has its answer; a receiver may ask the person first, in a modal loop of its
    // own, and the connection outlives that.
    void pathsReceived(const QStringList &paths);

private:
    void accept(QLocalSocket *socket);
    void read(QLocalSocket *socket);
    void readHolding(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer *m_server;
};
