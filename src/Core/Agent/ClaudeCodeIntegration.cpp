/*
 * Installs and checks what connects a `claude` session to the editor: two scripts in the hooks
 * folder and JSON entries in the settings and configuration files. `install` tests the relay,
 * writes the scripts, then passes `addHook`, `addAllowRules` and `registerServer` to
 * `ClaudeConfigFiles::update`, stopping at the first failure. Those helpers edit a parsed object
 * in place and return whether they changed it, so a second install adds nothing twice. The checks
 * read the files afresh through the same lookup helpers, so what counts as present is the same for
 * both.
 */
#include "Core/Agent/ClaudeCodeIntegration.h"

#include "Core/Agent/ClaudeConfigFiles.h"
#include "Core/Agent/ShellWord.h"
#include "Core/EditorTools/EditorContextTools.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace ClaudeCodeIntegration {

namespace {

// Scripts run by the agent and read by anyone: octal 755.
constexpr mode_t scriptMode = 0755;
// Where `setMember` puts a member the object does not have yet: after the others.
constexpr qsizetype atTheEnd = std::numeric_limits<qsizetype>::max();

Json5Value textValue(const QString &text)
{
    return Json5Value(QString(text));
}

// The member `key` of `object` when it is of `type`, else an empty value of that type.
Json5Value memberOrEmpty(const Json5Value &object, QStringView key, Json5Value::Type type)
{
    // The result is a copy, so a caller's edits count only once it puts them back with
    // `setMember`. A member of the wrong type is treated as absent. Callers ask only for arrays
    // and objects; any other type would give an empty object.
    const Json5Value *member = object.member(key);
    if (member && member->type() == type)
        return *member;
    return type == Json5Value::Type::array ? Json5Value(Json5Value::Array{}) : Json5Value(Json5Value::Object{});
}

// The texts among the elements of the list `value`, in order.
QStringList textsIn(const Json5Value *value)
{
    QStringList texts;
    // A null pointer or a value that is not a list gives no texts, so a failed lookup can be
    // passed straight in. Elements that are not texts are skipped.
    if (const Json5Value::Array *list = value ? value->array() : nullptr)
        for (const Json5Value &element : *list)
            if (const QString *text = element.string())
                texts << *text;
    return texts;
}

// Every text "command" of every object in the "hooks" list of every "SessionStart" entry.
QStringList hookCommands(const Json5Value &settings)
{
    QStringList commands;
    const Json5Value *hooks = settings.member(u"hooks");
    const Json5Value *sessionStart = hooks ? hooks->member(u"SessionStart") : nullptr;
    const Json5Value::Array *entries = sessionStart ? sessionStart->array() : nullptr;
    if (!entries)
        return commands;
    for (const Json5Value &entry : *entries) {
        const Json5Value *entryHooks = entry.member(u"hooks");
        if (const Json5Value::Array *list = entryHooks ? entryHooks->array() : nullptr)
            for (const Json5Value &hook : *list)
                if (const Json5Value *command = hook.member(u"command"); command && command->string())
                    commands << *command->string();
    }
    return commands;
}

// The texts of "permissions" → "allow".
QStringList allowRules(const Json5Value &settings)
{
    const Json5Value *permissions = settings.member(u"permissions");
    return textsIn(permissions ? permissions->member(u"allow") : nullptr);
}

bool namesHookScript(const QStringList &commands)
{
    // Looks for the file name anywhere in the command, so the hook is recognised whether its path
    // is quoted, written with "~" or preceded by an interpreter.
    return std::any_of(commands.cbegin(), commands.cend(),
                       [](const QString &command) { return command.contains(scriptFileName); });
}

// The agent runs a hook's command through a shell, so a path with a space or a quote in it is
// quoted there.
Json5Value hookEntry(const QString &script)
{
    // The result has the shape {"hooks": [{"type": "command", "command": "<script>"}]}: one
    // SessionStart entry holding one hook.
    Json5Value::Object hook{{QStringLiteral("type"), textValue(QStringLiteral("command"))},
                            {QStringLiteral("command"), textValue(ShellWord::quotedWhereNeeded(script))}};
    return Json5Value(Json5Value::Object{{QStringLiteral("hooks"), Json5Value(Json5Value::Array{Json5Value(hook)})}});
}

// The agent starts a server's command itself, with "args", and no shell between.
Json5Value mcpServerEntry(const QString &folder)
{
    return Json5Value(Json5Value::Object{{QStringLiteral("type"), textValue(QStringLiteral("stdio"))},
                                         {QStringLiteral("command"), textValue(bridgeScriptPath(folder))},
                                         {QStringLiteral("args"), Json5Value(Json5Value::Array{})}});
}

bool addHook(Json5Value &settings, const QString &script)
{
    if (namesHookScript(hookCommands(settings)))
        return false;
    // `hooks` and `entries` are copies, so the change goes back from the inside out: the entries
    // into `hooks`, then `hooks` into `settings`. Entries already in the list stay ahead of the
    // new one.
    Json5Value hooks = memberOrEmpty(settings, u"hooks", Json5Value::Type::object);
    // The list is copied within this statement, while the temporary that `array()` points into
    // still exists; keeping the pointer or a reference instead would dangle.
    Json5Value::Array entries = *memberOrEmpty(hooks, u"SessionStart", Json5Value::Type::array).array();
    entries.push_back(hookEntry(script));
    hooks.setMember(QStringLiteral("SessionStart"), Json5Value(std::move(entries)), atTheEnd);
    settings.setMember(QStringLiteral("hooks"), std::move(hooks), atTheEnd);
    return true;
}

bool addAllowRules(Json5Value &settings)
{
    const QStringList present = allowRules(settings);
    QStringList missing;
    for (const QString &rule : EditorContextTools::permissionRules())
        if (!present.contains(rule))
            missing << rule;
    if (missing.isEmpty())
        return false;
    Json5Value permissions = memberOrEmpty(settings, u"permissions", Json5Value::Type::object);
    Json5Value::Array allow = *memberOrEmpty(permissions, u"allow", Json5Value::Type::array).array();
    for (const QString &rule : missing)
        allow.push_back(textValue(rule));
    permissions.setMember(QStringLiteral("allow"), Json5Value(std::move(allow)), atTheEnd);
    settings.setMember(QStringLiteral("permissions"), std::move(permissions), atTheEnd);
    return true;
}

// Whether the configuration's "halvenor" server runs the bridge script; its "type" and "args"
// are the user's business.
bool runsBridgeScript(const Json5Value &configuration, const QString &folder)
{
    const Json5Value *servers = configuration.member(u"mcpServers");
    const Json5Value *server = servers ? servers->member(serverName) : nullptr;
    const Json5Value *command = server ? server->member(u"command") : nullptr;
    // A missing link anywhere in the chain gives false. The path must match exactly, so an entry
    // pointing into another folder does not count.
    return command && command->string() && *command->string() == bridgeScriptPath(folder);
}

bool registerServer(Json5Value &configuration, const QString &folder)
{
    if (runsBridgeScript(configuration, folder))
        return false;
    Json5Value servers = memberOrEmpty(configuration, u"mcpServers", Json5Value::Type::object);
    // A server of this name with a different command is replaced whole, "type" and "args"
    // included; the other servers are kept.
    servers.setMember(serverName, mcpServerEntry(folder), atTheEnd);
    configuration.setMember(QStringLiteral("mcpServers"), std::move(servers), atTheEnd);
    return true;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // Folders usually carry the execute bit as well, so being a regular file is asked separately.
    return info.isFile() && info.isExecutable();
}

bool fileHolds(const QString &path, const QString &text)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const std::optional<QByteArray> bytes = ClaudeConfigFiles::readBytes(path);
    return bytes && QString::fromUtf8(*bytes) == text;
}

std::expected<QString, Failure> writeScript(const QString &path, const QString &text)
{
    // The folder is made first because a new file cannot be created in a folder that does not
    // exist, as on a first install without "hooks".
    if (auto made = ClaudeConfigFiles::makeFolder(QFileInfo(path).absolutePath()); !made)
        return std::unexpected(made.error());
    if (auto written = ClaudeConfigFiles::write(path, text.toUtf8(), scriptMode); !written)
        return std::unexpected(written.error());
    return path;
}

} // namespace

QString defaultFolder()
{
    return QDir::homePath() + QStringLiteral("/.claude");
}

QString scriptPath(const QString &folder)
{
    return folder + QStringLiteral("/hooks/") + scriptFileName;
}

QString bridgeScriptPath(const QString &folder)
{
    return folder + QStringLiteral("/hooks/") + bridgeScriptFileName;
}

QString settingsPath(const QString &folder)
{
    return folder + QStringLiteral("/settings.json");
}

QString configurationPath(const QString &folder, const std::optional<QString> &configFile)
{
    if (configFile)
        return *configFile;
    // Takes the parent of `folder`: "/home/u/.claude" gives "/home/u/.claude.json". `folder` must
    // not end in a slash, since QFileInfo would then return the folder itself as the parent.
    return QFileInfo(folder).absolutePath() + QStringLiteral("/.claude.json");
}

std::expected<QString, Failure> refreshScript(const QString &folder)
{
    return writeScript(scriptPath(folder), scriptContents());
}

std::expected<QString, Failure> refreshBridgeScript(const QString &folder)
{
    return writeScript(bridgeScriptPath(folder), bridgeScriptContents());
}

// The one piece of state here, shared by the whole process. Setting it to nullopt brings the
// default relay back.
std::optional<QString> &relayOverride()
{
    static std::optional<QString> path;
    return path;
}

QString relayPath()
{
    return relayOverride().value_or(QStringLiteral("/usr/bin/nc"));
}

void setRelayPath(const std::optional<QString> &path)
{
    relayOverride() = path;
}

bool relayOpensUnixSockets(const QString &relay)
{
    if (!QFileInfo(relay).isExecutable())
        return false;
    QProcess help;
    // Programs differ in whether they print their help to standard output or standard error, so
    // both are read as one text.
    help.setProcessChannelMode(QProcess::MergedChannels);
    help.start(relay, {QStringLiteral("-h")});
    // False means the relay did not start or did not finish in time. After the kill a second wait
    // lets the process end before `help` is destroyed, so a hanging relay can hold the caller a
    // little beyond the first second.
    if (!help.waitForFinished(1000)) {
        help.kill();
        help.waitForFinished(1000);
        return false;
    }
    // OpenBSD's usage lists its flags in brackets, "[-46CDdFhklNnrStUuvZz]", and describes
    // "-U" below; the traditional one names neither.
    static const QRegularExpression unixFlag(QStringLiteral("\\[-[0-9A-Za-z]*U[0-9A-Za-z]*\\]|(^|\\s)-U\\b"));
    // Matches a bracketed group of flags containing a capital U, or "-U" at the start of a word.
    // "[-lnuv]" fails because its u is lower case. The exit status is not consulted; only the text
    // decides.
    return unixFlag.match(QString::fromLocal8Bit(help.readAll())).hasMatch();
}

std::expected<Outcome, Failure> install(const QString &folder, const std::optional<QString> &configFile)
{
    if (const QString relay = relayPath(); !relayOpensUnixSockets(relay))
        return std::unexpected(Failure::relayWithoutUnixSockets(relay));
    // The scripts are written before the entries that name them, so a failure in between leaves an
    // unused script rather than a hook or server entry pointing at a missing file.
    const std::expected<QString, Failure> script = refreshScript(folder);
    if (!script)
        return std::unexpected(script.error());
    if (auto bridge = refreshBridgeScript(folder); !bridge)
        return std::unexpected(bridge.error());

    const QString settings = settingsPath(folder);
    const std::expected<bool, Failure> settingsChanged =
        ClaudeConfigFiles::update(settings, Failure::unreadableSettings(settings), [&script](Json5Value &object) {
            // Both results are taken before they are combined: writing `addHook(object, *script)
            // || addAllowRules(object)` would skip the rules whenever the hook had just been
            // added.
            const bool addedHook = addHook(object, *script);
            const bool addedRules = addAllowRules(object);
            return addedHook || addedRules;
        });
    if (!settingsChanged)
        return std::unexpected(settingsChanged.error());

    const QString configuration = configurationPath(folder, configFile);
    const std::expected<bool, Failure> configurationChanged = ClaudeConfigFiles::update(
        configuration, Failure::unreadableConfiguration(configuration),
        [&folder](Json5Value &object) { return registerServer(object, folder); });
    if (!configurationChanged)
        return std::unexpected(configurationChanged.error());

    // Only the two JSON files count as a change. Rewriting an outdated script while all the
    // entries are in place still reports `alreadyInstalled`.
    const bool changed = *settingsChanged || *configurationChanged;
    return Outcome{changed ? Outcome::Kind::installed : Outcome::Kind::alreadyInstalled, *script};
}

bool isHookInstalled(const QString &folder)
{
    if (!isExecutableFile(scriptPath(folder)))
        return false;
    const std::optional<Json5Value> settings = ClaudeConfigFiles::readObject(settingsPath(folder));
    return settings && namesHookScript(hookCommands(*settings));
}

bool isMCPServerRegistered(const QString &folder, const std::optional<QString> &configFile)
{
    const std::optional<Json5Value> configuration = ClaudeConfigFiles::readObject(configurationPath(folder, configFile));
    return configuration && runsBridgeScript(*configuration, folder);
}

bool areToolsPreApproved(const QString &folder)
{
    const std::optional<Json5Value> settings = ClaudeConfigFiles::readObject(settingsPath(folder));
    const QStringList present = settings ? allowRules(*settings) : QStringList();
    const QStringList rules = EditorContextTools::permissionRules();
    // With unreadable settings `present` is empty, so the first required rule already makes this
    // false.
    return std::all_of(rules.cbegin(), rules.cend(), [&present](const QString &rule) { return present.contains(rule); });
}

bool isInstalled(const QString &folder, const std::optional<QString> &configFile)
{
    // The scripts' texts are not compared here, so an outdated but executable script still counts
    // as installed; `installedScriptIsCurrent` and `installedBridgeScriptIsCurrent` answer that
    // question.
    return isHookInstalled(folder) && isExecutableFile(bridgeScriptPath(folder)) &&
           isMCPServerRegistered(folder, configFile) && areToolsPreApproved(folder);
}

bool installedScriptIsCurrent(const QString &folder)
{
    return fileHolds(scriptPath(folder), scriptContents());
}

bool installedBridgeScriptIsCurrent(const QString &folder)
{
    return fileHolds(bridgeScriptPath(folder), bridgeScriptContents());
}

std::optional<QString> migrateScript(const QString &folder)
{
    if (!isHookInstalled(folder))
        return std::nullopt;
    const std::optional<QByteArray> bytes = ClaudeConfigFiles::readBytes(scriptPath(folder));
    if (!bytes)
        return std::nullopt;
    QString installed = QString::fromUtf8(*bytes);
    // A script that is already current is not written again. Null therefore means that nothing was
    // rewritten, not necessarily that something failed.
    if (installed == scriptContents())
        return std::nullopt;
    // The replacement changes only the copy in memory. If the result equals the current text, the
    // variable's spelling was the sole difference; a line the user added survives the replacement,
    // makes the texts differ and leaves the file as it is.
    if (installed.replace(legacyFileVariable, fileVariable) != scriptContents())
        return std::nullopt;
    const std::expected<QString, Failure> written = refreshScript(folder);
    return written ? std::optional<QString>(*written) : std::nullopt;
}

} // namespace ClaudeCodeIntegration
