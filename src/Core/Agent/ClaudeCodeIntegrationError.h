#pragma once

#include <QString>

// Why the agent's integration files could not be set up or brought up to date. The message is
// a sentence for the person, naming the file; the set-up puts its own first line above it.
class ClaudeCodeIntegrationError {
public:
    enum class Kind {
        // The agent's settings file, or its configuration file, exists but cannot be read, or
        // holds something other than a JSON object.
        unreadableSettings,
        unreadableConfiguration,
        // The file holds comments or other additions to JSON that a rewrite would drop.
        notPlainJson,
        // The file, or the folder it goes into, leads by a symbolic link out of the home folder.
        outsideHome,
        // A folder could not be made.
        folder,
        // A file could not be written.
        write,
        // The relay the bridge script runs is missing or has no Unix-domain sockets (netcat-traditional).
        relayWithoutUnixSockets,
    };

    static ClaudeCodeIntegrationError unreadableSettings(const QString &path) { return {Kind::unreadableSettings, path, {}}; }
    static ClaudeCodeIntegrationError unreadableConfiguration(const QString &path)
    {
        return {Kind::unreadableConfiguration, path, {}};
    }
    static ClaudeCodeIntegrationError notPlainJson(const QString &path) { return {Kind::notPlainJson, path, {}}; }
    // `target` is where the link leads, or empty when it leads nowhere.
    static ClaudeCodeIntegrationError outsideHome(const QString &path, const QString &target)
    {
        return {Kind::outsideHome, path, target};
    }
    // `reason` is the system's sentence for the cause.
    static ClaudeCodeIntegrationError folder(const QString &path, const QString &reason) { return {Kind::folder, path, reason}; }
    static ClaudeCodeIntegrationError write(const QString &path, const QString &reason) { return {Kind::write, path, reason}; }

    static ClaudeCodeIntegrationError relayWithoutUnixSockets(const QString &path)
    {
        return {Kind::relayWithoutUnixSockets, path, {}};
    }

    Kind kind() const { return m_kind; }
    // The file or folder concerned.
    const QString &path() const { return m_path; }
    QString message() const;

    friend bool operator==(const ClaudeCodeIntegrationError &, const ClaudeCodeIntegrationError &) = default;

private:
    ClaudeCodeIntegrationError(Kind kind, QString path, QString detail)
        : m_kind(kind), m_path(std::move(path)), m_detail(std::move(detail))
    {
    }

    Kind m_kind;
    QString m_path;
    // Where a link leads, or the cause of a failed folder or write.
    QString m_detail;
};
