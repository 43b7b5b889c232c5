#pragma once

#include "Core/Agent/ClaudeCodeIntegrationError.h"
#include "Core/Agent/ClaudeCodeIntegrationOutcome.h"

#include <QString>

#include <expected>
#include <optional>

// What lets a `claude` started by hand in one of the window's terminals reach the window: a
// SessionStart hook script that hands the agent the tab's file (HALVENOR_FILE) as context, a
// bridge script that joins the agent to the window's editor-tools socket (HALVENOR_MCP_SOCKET)
// and answers as an MCP server without tools anywhere else, and the entries in the agent's
// settings ("settings.json" in the agent's folder F: the hook, and the read-only tools allowed
// in advance) and configuration ("~/.claude.json": the "halvenor" server) that name them.
//
// Every operation takes F, which callers give as `defaultFolder()`; the configuration file is
// the one given, else ".claude.json" beside F. Nothing is kept in memory; all of it runs on the
// main thread. The checks never fail: what cannot be read counts as not there.
namespace ClaudeCodeIntegration {

using Failure = ClaudeCodeIntegrationError;
using Outcome = ClaudeCodeIntegrationOutcome;

// The hook script's file name, which a hook command must name to count as the hook.
inline const QString scriptFileName = QStringLiteral("Halvenor-context.sh");
inline const QString bridgeScriptFileName = QStringLiteral("Halvenor-mcp.sh");
// The variable the terminals export with the tab's file, and its spelling in hook scripts of
// earlier versions.
inline const QString fileVariable = QStringLiteral("HALVENOR_FILE");
inline const QString legacyFileVariable = QStringLiteral("Halvenor_FILE");
// The server's name in the agent's configuration, and so in its tools' names.
inline const QString serverName = QStringLiteral("halvenor");

// "~/.claude": the agent's own folder in the home folder.
QString defaultFolder();
QString scriptPath(const QString &folder);
QString bridgeScriptPath(const QString &folder);
QString settingsPath(const QString &folder);
// `configFile`, else ".claude.json" beside `folder`.
QString configurationPath(const QString &folder, const std::optional<QString> &configFile = std::nullopt);

// The two scripts' texts, ending in a line feed.
QString scriptContents();
QString bridgeScriptContents();

// Write the script (its folder made first) atomically, executable by all; the script's path.
[[nodiscard]] std::expected<QString, Failure> refreshScript(const QString &folder);
[[nodiscard]] std::expected<QString, Failure> refreshBridgeScript(const QString &folder);

// The relay through which the bridge script reaches the window's socket, as the install checks
// it: "/usr/bin/nc", which the script runs, unless a stand-in was set in its place to be checked.
QString relayPath();
void setRelayPath(const std::optional<QString> &path);
// The relay runs and takes "-U" for a Unix-domain socket, as netcat-openbsd's does; Debian's
// default netcat-traditional has no such option, and the bridge would then never connect.
// Asks the relay for its help, waiting at most a second.
bool relayOpensUnixSockets(const QString &relay);

// Checks the relay first, and writes nothing when the bridge could not work through it. Then
// writes both scripts, then adds what is missing of the hook entry and the allowed tools to the
// settings file, then the server entry to the configuration file. A file that is not a JSON
// object is left untouched and fails the install; what was written before it stays.
[[nodiscard]] std::expected<Outcome, Failure> install(const QString &folder,
                                                      const std::optional<QString> &configFile = std::nullopt);

// The hook script is executable and a SessionStart hook command names it.
bool isHookInstalled(const QString &folder);
// The configuration's "halvenor" server runs the bridge script.
bool isMCPServerRegistered(const QString &folder, const std::optional<QString> &configFile = std::nullopt);
// Every read-only editor tool is allowed in the settings.
bool areToolsPreApproved(const QString &folder);
// All of the above, and the bridge script is executable.
bool isInstalled(const QString &folder, const std::optional<QString> &configFile = std::nullopt);
// The script on disk is exactly the one this version writes (one the user edited is not).
bool installedScriptIsCurrent(const QString &folder);
bool installedBridgeScriptIsCurrent(const QString &folder);

// At start-up: rewrites an installed hook script that differs from the current one only by the
// earlier spelling of the file variable, and returns its path. Any other difference (the user's
// own edits) is left for the set-up command; every failure is swallowed.
std::optional<QString> migrateScript(const QString &folder);

} // namespace ClaudeCodeIntegration
