// The host methods that run programs: typing command lines into a terminal of the window,
// and running a tool out of sight for its output.
#include "Core/Plugins/PluginHostBridge.h"

#include "Core/Agent/AgentSession.h"
#include "Core/Plugins/PluginCommandQuery.h"
#include "Core/Plugins/PluginQuotedName.h"
#include "Core/Plugins/PluginRuntime.h"
#include "Core/Plugins/PluginTerminalRequest.h"
#include "Platform/JavaScript/ScriptConversion.h"

#include <JavaScriptCore/JavaScript.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThreadPool>
#include <QUrl>

#include <cmath>
#include <pwd.h>

namespace {

// The refusal sentences below spell out 20, 4096, 256 and 4 as text, so changing one of these
// limits means changing its sentence too.
constexpr int mostTerminalCommands = 20;
constexpr qsizetype longestTerminalCommand = 4096;
constexpr int mostQueriesInFlight = 4;
constexpr double longestQueryTimeout = 120;
constexpr double defaultQueryTimeout = 10;
// A double like the length it is compared with, so the comparison comes before any narrowing to
// int.
constexpr double mostQueryArguments = 256;

// A refusal whose sentence reaches the script as it stands.
using Refusable = std::expected<void, QString>;

// A length that is missing or not a number counts as 0, so the callers' loops simply do not run.
// The conversion needs no exception slot, because the value is already known to be a number.
double arrayLength(JSContextRef context, JSValueRef array)
{
    const JSValueRef length = ScriptConversion::property(context, array, "length");
    return length && JSValueIsNumber(context, length) ? JSValueToNumber(context, length, nullptr) : 0;
}

// Reading an element can run a getter of the script. If that throws, the exception is dropped here
// and null is returned, so the caller words its own refusal naming the index.
JSValueRef element(JSContextRef context, JSValueRef array, unsigned index)
{
    JSValueRef thrown = nullptr;
    JSValueRef value = JSObjectGetPropertyAtIndex(context, ScriptConversion::object(context, array), index, &thrown);
    return thrown ? nullptr : value;
}

// Spaces and tabs, and the other space characters, but no line break: a line break left in a
// command is refused as a control character rather than quietly dropped.
QString trimmedSpaces(const QString &text)
{
    // The tab is named separately because Unicode files it under control characters, not under
    // space separators. Line feeds and the line separator U+2028 match neither test and stay in
    // the text.
    const auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text[start]))
        ++start;
    // Stopping at start keeps an all-blank text from running past the front: for three spaces
    // start and end are both 3, and the result is empty.
    while (end > start && isSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool holdsControlCharacter(const QString &command)
{
    // Covers codes 0 to 31 and 127. Tabs at the ends are gone by the time this is asked, so a tab
    // found here stands inside the command and gets it refused.
    return std::ranges::any_of(command, [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
}

// Accepts or refuses the commands as a whole: one bad entry means that none of them is typed. The
// checks run in a fixed order (type, emptiness, count, then length and control characters for each
// command), and the first that fails supplies the sentence.
std::expected<QStringList, QString> commandLines(JSContextRef context, JSValueRef value)
{
    const QString missing = u"runInTerminal() needs its commands, as a string or an array of them."_qs;
    if (!value || JSValueIsUndefined(context, value) || JSValueIsNull(context, value))
        return std::unexpected(missing);
    QStringList commands;
    // A lone string becomes a list of one, so the checks below treat both forms alike. It is not
    // split at line breaks; the control character check refuses it instead.
    if (const std::optional<QString> single = ScriptConversion::string(context, value)) {
        commands.append(*single);
    } else if (JSValueIsArray(context, value)) {
        const int length = ScriptConversion::toInt32(arrayLength(context, value));
        for (int index = 0; index < length; ++index) {
            const std::optional<QString> command = ScriptConversion::string(context, element(context, value, unsigned(index)));
            if (!command)
                return std::unexpected(u"runInTerminal() was given something that is not a command at index %1."_qs.arg(index));
            commands.append(*command);
        }
    } else {
        return std::unexpected(missing);
    }
    for (QString &command : commands)
        command = trimmedSpaces(command);
    // This must follow the trimming, so that a command of blanks alone counts as empty. An empty
    // QString compares equal to a null one, which is why contains(QString()) finds both. An empty
    // array gets the same sentence.
    if (commands.isEmpty() || commands.contains(QString()))
        return std::unexpected(u"runInTerminal() was given an empty command."_qs);
    if (commands.size() > mostTerminalCommands)
        return std::unexpected(u"runInTerminal() takes at most 20 commands at a time."_qs);
    for (const QString &command : commands) {
        // Measured after trimming, in UTF-16 units: 4096 passes and 4097 is refused.
        if (command.size() > longestTerminalCommand)
            return std::unexpected(u"A command is longer than 4096 characters."_qs);
        if (holdsControlCharacter(command))
            return std::unexpected(u"A command contains a control character. Each command is one line; pass an array for several."_qs);
    }
    return commands;
}

// "~" and "~name" at the start become the home folder of this or the named account; a name
// without an account stays as it was written.
QString expandedTilde(const QString &folder)
{
    if (!folder.startsWith(u'~'))
        return folder;
    const qsizetype slash = folder.indexOf(u'/');
    // For "~build/src" the slash is at 6, so the name is the 5 characters "build" and the rest is
    // "/src". Without a slash the length -1 takes everything after the tilde, and "~" alone leaves
    // an empty name, meaning this account.
    const QString user = folder.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : folder.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    // getpwnam answers with a pointer into storage that its next call may overwrite, so the folder
    // is copied into a QString at once and the pointer is not kept.
    const passwd *account = ::getpwnam(user.toLocal8Bit().constData());
    return account && account->pw_dir ? QFile::decodeName(account->pw_dir) + rest : folder;
}

// The folder a command runs in, as a clean path; links in it are left as they are.
std::expected<QString, QString> runDirectory(const QString &folder, const QString &call, const std::optional<QString> &root)
{
    // With the root "/work", an empty folder gives "/work", "src" gives "/work/src", and an
    // absolute path is taken as it is, even when no folder is open. A "~name" that matched no
    // account still lacks a leading slash, so it is looked for under the root like any relative
    // path.
    QString path = expandedTilde(folder);
    if (!path.startsWith(u'/')) {
        if (!root && !path.isEmpty())
            return std::unexpected(call + u"(\""_qs + folder + u"\") is relative and no folder is open."_qs);
        if (!root)
            return std::unexpected(call + u"() has no folder to run in: give it one, or open a folder first."_qs);
        path = path.isEmpty() ? *root : *root + u'/' + path;
    }
    // isDir() follows links, so a link to a folder is accepted, while a file or a missing path is
    // refused.
    if (!QFileInfo(path).isDir())
        return std::unexpected(u"There is no folder at "_qs + path + u"."_qs);
    return QDir::cleanPath(path);
}

// No arguments at all is a valid query and gives an empty list. A bare string is refused rather
// than split into words.
std::expected<QStringList, QString> queryArguments(JSContextRef context, JSValueRef value)
{
    if (!value || JSValueIsUndefined(context, value) || JSValueIsNull(context, value))
        return QStringList();
    if (!JSValueIsArray(context, value))
        return std::unexpected(u"runQuery() takes its arguments as an array of strings."_qs);
    const double length = arrayLength(context, value);
    // Checked before the loop converts the length to int: a script array can be as long as
    // 4294967295, which int cannot hold.
    if (length > mostQueryArguments)
        return std::unexpected(u"runQuery() takes at most 256 arguments."_qs);
    QStringList arguments;
    for (int index = 0; index < int(length); ++index) {
        const std::optional<QString> argument = ScriptConversion::string(context, element(context, value, unsigned(index)));
        if (!argument)
            return std::unexpected(u"runQuery() was given something that is not a string at argument %1."_qs.arg(index));
        // A program receives its arguments as null-terminated strings, so a null inside would cut
        // the argument short. Other control characters, line breaks included, are let through
        // here, unlike in terminal commands.
        if (argument->contains(QChar(0)))
            return std::unexpected(u"runQuery() was given an argument with a null in it."_qs);
        arguments.append(*argument);
    }
    return arguments;
}

// An unusable timeout is replaced, not refused: 500 becomes 120, while 0, -1, NaN, infinity or a
// value that is not a number becomes 10.
double queryTimeout(JSContextRef context, JSValueRef spec)
{
    const JSValueRef timeout = ScriptConversion::property(context, spec, "timeout");
    if (!timeout || !JSValueIsNumber(context, timeout))
        return defaultQueryTimeout;
    const double seconds = JSValueToNumber(context, timeout, nullptr);
    return seconds > 0 && std::isfinite(seconds) ? std::min(seconds, longestQueryTimeout) : defaultQueryTimeout;
}

// Runs on the worker, so it builds plain Qt values and leaves the script engine alone. The keys
// are the property names the script reads.
QVariantMap queryResult(const PluginCommandQuery::Outcome &outcome)
{
    return {
        {u"status"_qs, outcome.status},
        {u"stdout"_qs, outcome.standardOutput},
        {u"stderr"_qs, outcome.standardError},
        {u"timedOut"_qs, outcome.timedOut},
        {u"truncated"_qs, outcome.truncated},
    };
}

} // namespace

void PluginHostBridge::prepareCommandQueries()
{
    // The login shell takes as long as the user's profile likes: it is asked on a worker
    // before the first query needs its answer.
    if (m_runtime && m_runtime->bundle().manifest.commands == PluginCommandAccess::query)
        AgentSession::prepareLoginEnvironment();
}

// Asks the same gates as runInTerminal() except the user action, so a true answer does not promise
// that a call made outside one will succeed. A handler that was not set counts as no, and is
// tested before it is called.
JSValueRef PluginHostBridge::canRunInTerminal(const Call &call)
{
    return call.boolean(m_runtime && m_runtime->bundle().manifest.terminal == PluginTerminalAccess::run
                        && m_handlers.terminalRunAllowed && m_handlers.terminalRunAllowed()
                        && m_handlers.runInTerminal);
}

// Permission comes first, then the arguments, then the handover to the window. Each refusal is
// thrown as an Error, and nothing is handed over until every check has passed.
JSValueRef PluginHostBridge::runInTerminal(const Call &call)
{
    if (!m_runtime)
        return call.fail(u"This plugin is not loaded."_qs);
    if (!m_runtime->isHandlingUserAction())
        return call.fail(u"runInTerminal() must be called directly from a user action."_qs);
    if (m_runtime->bundle().manifest.terminal != PluginTerminalAccess::run)
        return call.fail(pluginQuotedName(pluginName()) + u" does not declare \"terminal\": \"run\" in its manifest, so it cannot run commands."_qs);
    if (!m_handlers.terminalRunAllowed || !m_handlers.terminalRunAllowed())
        return call.fail(u"Running commands is switched off for "_qs + pluginQuotedName(pluginName()) + u". Turn it on in Manage Plugins."_qs);
    if (!m_handlers.runInTerminal)
        return call.fail(u"This build cannot run commands."_qs);
    const JSValueRef spec = call.argument(0);
    if (!JSValueIsObject(call.context, spec))
        return call.fail(u"runInTerminal() needs an object with commands."_qs);
    const std::expected<QStringList, QString> commands
        = commandLines(call.context, ScriptConversion::property(call.context, spec, "commands"));
    if (!commands)
        return call.fail(commands.error());
    const std::expected<QString, QString> folder
        = runDirectory(ScriptConversion::stringProperty(call.context, spec, "folder"), u"runInTerminal"_qs,
                       m_handlers.folderRoot ? m_handlers.folderRoot() : std::nullopt);
    if (!folder)
        return call.fail(folder.error());
    const QString name = ScriptConversion::stringProperty(call.context, spec, "name");
    // Filled by position: the plug-in's name and the given name are both strings, so swapping them
    // would still compile. The given name falls back to the plug-in's own when it is empty.
    const PluginTerminalRequest request{
        m_runtime->bundle().manifest.id, pluginName(), name.isEmpty() ? pluginName() : name,
        QUrl::fromLocalFile(*folder), *commands,
    };
    // Here a returned string means failure and an empty optional means success. The script gets no
    // output back, just undefined.
    if (const std::optional<QString> failed = m_handlers.runInTerminal(request))
        return call.fail(*failed);
    return call.undefined();
}

// Leaves out the user action and the number of running queries, both of which runQuery() still
// checks.
JSValueRef PluginHostBridge::canRunQuery(const Call &call)
{
    return call.boolean(m_runtime && m_runtime->bundle().manifest.commands == PluginCommandAccess::query
                        && m_handlers.commandQueryAllowed && m_handlers.commandQueryAllowed());
}

// Refusals are rejected promises made by the runtime; once detached there is no runtime to make
// one, so the answer is undefined. Everything that needs the script's context is read here on the
// main thread, and the worker gets copies.
JSValueRef PluginHostBridge::runQuery(const Call &call)
{
    if (!m_runtime)
        return call.undefined();
    if (m_runtime->bundle().manifest.commands != PluginCommandAccess::query)
        return m_runtime->rejected(pluginQuotedName(pluginName()) + u" does not declare \"commands\": \"query\" in its manifest, so it cannot run commands."_qs);
    if (!m_handlers.commandQueryAllowed || !m_handlers.commandQueryAllowed())
        return m_runtime->rejected(u"Running commands is switched off for "_qs + pluginQuotedName(pluginName()) + u". Turn it on in Manage Plugins."_qs);
    if (!m_runtime->isHandlingUserAction())
        return m_runtime->rejected(u"runQuery() must be called directly from a user action. An await ends that action, so ask several questions together with Promise.all rather than one after another."_qs);
    const JSValueRef spec = call.argument(0);
    if (!JSValueIsObject(call.context, spec))
        return m_runtime->rejected(u"runQuery() needs an object with a command."_qs);
    // The count is raised on the main thread and lowered by workers, hence the atomic. It belongs
    // to this bridge, so other plug-ins' queries do not use up these four places.
    if (*m_queriesInFlight >= mostQueriesInFlight)
        return m_runtime->rejected(pluginQuotedName(pluginName()) + u" already has 4 commands running."_qs);
    const QString command = ScriptConversion::stringProperty(call.context, spec, "command");
    // Until the login shell has told its search path the command is looked up on the worker,
    // where waiting for it stalls nothing.
    const bool resolvesNow = PluginCommandQuery::isSearchPathReady();
    QString executable;
    if (resolvesNow) {
        const std::expected<QString, QString> resolved = PluginCommandQuery::resolve(command, PluginCommandQuery::searchPath());
        if (!resolved)
            return m_runtime->rejected(resolved.error());
        executable = *resolved;
    }
    const std::expected<QStringList, QString> arguments
        = queryArguments(call.context, ScriptConversion::property(call.context, spec, "arguments"));
    if (!arguments)
        return m_runtime->rejected(arguments.error());
    const std::expected<QString, QString> folder
        = runDirectory(ScriptConversion::stringProperty(call.context, spec, "folder"), u"runQuery"_qs,
                       m_handlers.folderRoot ? m_handlers.folderRoot() : std::nullopt);
    if (!folder)
        return m_runtime->rejected(folder.error());

    // The executable is still empty here when the search path was not ready; the worker fills it
    // in before running. The stop token is what lets detach() reach a query already under way.
    PluginCommandQuery::Request request{executable, *arguments, *folder, queryTimeout(call.context, spec),
                                              m_queryStop.get_token()};
    // Raised after the last refusal, so none of the early returns above has to lower it again.
    ++*m_queriesInFlight;
    // The counter is captured as a shared pointer and the bridge not at all, because the work may
    // outlive it. The lambda is mutable so that it can fill in its own copy of the request.
    return m_runtime->loop().perform([request, command, resolvesNow, inFlight = m_queriesInFlight]() mutable -> PluginEventLoop::Result {
        // Down before the settlement is posted, so the script never hears of a finished query
        // that still counts, whichever way the work ends; and no turn of the main thread of its own.
        const auto countedDown = qScopeGuard([&inFlight] { --*inFlight; });
        // The tool may take its whole time limit: the pool may start another worker meanwhile,
        // so four queries run together on any machine and other host work still gets a turn.
        QThreadPool::globalInstance()->releaseThread();
        // Starts out holding a value, so the test further down passes unless the lookup has put a
        // refusal in it.
        PluginEventLoop::Result result;
        if (!resolvesNow) {
            const std::expected<QString, QString> resolved = PluginCommandQuery::resolve(command, PluginCommandQuery::searchPath());
            request.executable = resolved.value_or(QString());
            if (!resolved)
                result = std::unexpected(resolved.error());
        }
        // Once the tool has been run, the promise is fulfilled whatever came of it: a failing
        // status or a timeout is reported in the result's properties, not as a rejection.
        if (result)
            result = queryResult(PluginCommandQuery::run(request));
        // Pairs with releaseThread() above and has to come before the worker returns, or the
        // pool's count of busy threads would stay one too low.
        QThreadPool::globalInstance()->reserveThread();
        return result;
    });
}
