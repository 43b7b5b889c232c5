#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>

// What an agent's process is started with. For now the environment of the user's login
// shell, which a program started from a desktop session does not inherit: a login shell
// reads the profile that sets the user's "PATH".
class AgentSession {
public:
    using Environment = QHash<QByteArray, QByteArray>;

    // The login shell's environment (only "PATH" for now; empty when the probe found none),
    // probed once per run of the program and cached. Blocks while the probe runs (at most 5 s,
    // then 1 s after it was ended): never on the main thread.
    static Environment loginEnvironment();
    // The cached environment, none while nobody has probed it yet. Never blocks.
    static std::optional<Environment> cachedLoginEnvironment();
    // Starts the probe on the thread pool unless it ran or runs already.
    static void prepareLoginEnvironment();
    // The "PATH" the program itself was started with, none when it has none.
    static std::optional<QByteArray> inheritedPath();
};
