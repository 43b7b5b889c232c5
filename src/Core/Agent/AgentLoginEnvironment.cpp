/*
 * Finds the search path and the `claude` program by running a small script in the user's login
 * shell and reading two marked lines from its output. What the shell does not deliver is replaced
 * separately: the path by the one in the given environment, the program by a search through
 * folders. The path is settled before the program, because that search walks the settled path.
 * Blocking happens in the single process run; the rest is text handling and file checks.
 */
#include "Core/Agent/AgentLoginEnvironment.h"

#include "Platform/BlockingProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <pwd.h>
#include <unistd.h>

namespace {

// probeScript spells both markers out again, so a change here must be made there too. The closing
// "=" belongs to the marker, so that slicing off its length leaves the bare value.
const QString pathMarker = QStringLiteral("halvenor-agent-probe-path=");
const QString claudeMarker = QStringLiteral("halvenor-agent-probe-claude=");

bool isExecutableFile(const QString &path)
{
    const QFileInfo file(path);
    // Folders usually carry the execute permission as well, hence the test for a file.
    return file.isFile() && file.isExecutable();
}

// The account's home as the user database gives it: HOME may point anywhere.
QString accountHome()
{
    // getpwuid gives null when the account has no entry. Its result lies in storage that a later
    // call may overwrite, so the folder is copied out at once.
    if (const passwd *account = ::getpwuid(::getuid()); account && account->pw_dir)
        return QString::fromLocal8Bit(account->pw_dir);
    return QDir::homePath();
}

QString decodedOrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding happens in this conversion to QString, so hasError can be asked only
    // afterwards.
    const QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

AgentLoginEnvironment AgentLoginEnvironment::resolve(const TerminalSession::Environment &environment)
{
    return resolve(environment, Limits{});
}

AgentLoginEnvironment AgentLoginEnvironment::resolve(const TerminalSession::Environment &environment, Limits limits)
{
    const QString fallbackPath = inheritedPath(environment);
    BlockingProcess::Launch launch;
    launch.program = TerminalSession::loginShell(environment, TerminalSession::accountShell());
    launch.arguments = {QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"), probeScript()};
    launch.environment = entries(environment);
    launch.limit = limits.run;
    launch.grace = limits.grace;
    const std::optional<BlockingProcess::Finished> finished = BlockingProcess::run(launch);
    // No result or a negative status is parsed as empty text, which leaves both fields empty and
    // leads to both fallbacks. A positive exit status still has its output read.
    const Probe probe = parseProbe(finished && finished->status >= 0 ? decodedOrEmpty(finished->output) : QString());

    AgentLoginEnvironment result;
    result.path = probe.path.value_or(fallbackPath);
    // `command -v` may print an alias definition instead of a path, so its answer counts only if
    // it names an executable file.
    if (probe.claude && isExecutableFile(*probe.claude))
        result.claude = probe.claude;
    else
        result.claude = fallbackClaudePath(result.path);
    return result;
}

QString AgentLoginEnvironment::probeScript()
{
    return QStringLiteral("printf 'halvenor-agent-probe-path=%s\\n' \"$PATH\"\n"
                          "printf 'halvenor-agent-probe-claude=%s\\n' \"$(command -v claude 2>/dev/null || true)\"");
}

AgentLoginEnvironment::Probe AgentLoginEnvironment::parseProbe(const QString &output)
{
    Probe probe;
    for (const QString &piece : output.split(u'\n', Qt::SkipEmptyParts)) {
        qsizetype first = 0;
        qsizetype last = piece.size();
        const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
        while (first < last && blank(piece.at(first)))
            ++first;
        while (last > first && blank(piece.at(last - 1)))
            --last;
        const QString line = piece.sliced(first, last - first);
        if (line.startsWith(pathMarker))
            probe.path = line.sliced(pathMarker.size());
        else if (line.startsWith(claudeMarker))
            probe.claude = line.sliced(claudeMarker.size());
    }
    // Emptied after the loop, so an empty later marker also cancels an earlier value, and value_or
    // in resolve then takes the inherited path.
    if (probe.path && probe.path->isEmpty())
        probe.path.reset();
    if (probe.claude && probe.claude->isEmpty())
        probe.claude.reset();
    return probe;
}

std::optional<QString> AgentLoginEnvironment::fallbackClaudePath(const QString &searchPath)
{
    QStringList candidates;
    // An empty entry is skipped; it would otherwise become the candidate "/claude".
    for (const QString &folder : searchPath.split(u':', Qt::SkipEmptyParts))
        candidates.append(folder + QStringLiteral("/claude"));
    const QString home = accountHome();
    candidates << home + QStringLiteral("/.claude/local/claude") << home + QStringLiteral("/.local/bin/claude")
               << QStringLiteral("/opt/homebrew/bin/claude") << QStringLiteral("/usr/local/bin/claude");
    for (const QString &candidate : candidates)
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

QString AgentLoginEnvironment::inheritedPath(const TerminalSession::Environment &environment)
{
    const auto path = environment.constFind(QByteArrayLiteral("PATH"));
    return path == environment.constEnd() ? QStringLiteral("/usr/bin:/bin") : QString::fromLocal8Bit(*path);
}

QByteArrayList AgentLoginEnvironment::entries(const TerminalSession::Environment &environment)
{
    QByteArrayList list;
    for (auto entry = environment.begin(); entry != environment.end(); ++entry)
        list.append(entry.key() + '=' + entry.value());
    return list;
}
