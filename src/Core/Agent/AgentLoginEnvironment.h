#pragma once

#include "Core/Terminals/TerminalSession.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>

// What the user's login shell knows and the editor, started from the desktop, does not: the
// search path of a shell that read the user's start-up files, and where `claude` is on it.
struct AgentLoginEnvironment {
    QString path;
    std::optional<QString> claude;

    // What the probe found in its output: each marker line's value, the later one winning.
    struct Probe {
        std::optional<QString> path;
        std::optional<QString> claude;
        friend bool operator==(const Probe &, const Probe &) = default;
    };

    // How long the probe shell may run before it is asked to end, and how long after that
    // before it is killed.
    struct Limits {
        std::chrono::milliseconds run{5000};
        std::chrono::milliseconds grace{1000};
    };

    // Asks the login shell of `environment` (the editor's own, SHELL included), run as an
    // interactive login shell with that environment. Blocks for up to the limits: never on the
    // main thread. A shell that cannot start, prints nothing usable or outlives the limits gives
    // the search path of `environment` (or "/usr/bin:/bin") and the first `claude` on it.
    static AgentLoginEnvironment resolve(const TerminalSession::Environment &environment);
    static AgentLoginEnvironment resolve(const TerminalSession::Environment &environment, Limits limits);

    // The two printf lines that print the markers, joined by a line feed.
    static QString probeScript();
    // Lines other than the markers (whatever the start-up files print) are ignored; the
    // markers may be indented; a marker with nothing after "=" names nothing.
    static Probe parseProbe(const QString &output);
    // The first executable `claude` in the folders of `searchPath`, then under the account's
    // home, then in the two usual system places.
    static std::optional<QString> fallbackClaudePath(const QString &searchPath);
    // The environment as the "NAME=value" entries a child is started with.
    static QByteArrayList entries(const TerminalSession::Environment &environment);
    // PATH of `environment`, or "/usr/bin:/bin" without one.
    static QString inheritedPath(const TerminalSession::Environment &environment);

    friend bool operator==(const AgentLoginEnvironment &, const AgentLoginEnvironment &) = default;
};
