/*
 * Finds the executable behind a command and runs one to its end, collecting what it prints.
 * resolve() looks a bare name up in the folders of the path it is given, while run() starts the
 * executable named in its request and gives it searchPath() as its PATH. Failures come back as
 * values: a sentence from resolve(), and the launch failure in `standardError` from run().
 */
#include "Core/Plugins/PluginCommandQuery.h"

#include "Core/Agent/AgentSession.h"
#include "Platform/BlockingProcess.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// X_OK also succeeds for a folder that may be entered, so the regular-file test is what refuses
// one. stat() follows links, so a link to a tool counts as the tool.
bool isExecutableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // access() first: most folders of a long search path lack the tool, and it says so in one call.
    return ::access(name.constData(), X_OK) == 0 && ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// A command of nothing but these four characters ends with start equal to end and gives an empty
// string, which resolve() refuses.
QString trimmedCommand(const QString &command)
{
    const auto isTrimmed = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    qsizetype start = 0;
    qsizetype end = command.size();
    while (start < end && isTrimmed(command[start]))
        ++start;
    while (end > start && isTrimmed(command[end - 1]))
        --end;
    return command.mid(start, end - start);
}

// The program's own environment with the search path it was resolved on and no prompt from git
// for credentials, which nobody would see.
QByteArrayList queryEnvironment(const QString &path)
{
    QByteArrayList environment;
    // Inherited entries for both names are dropped first, so the child sees each name once, with
    // the value appended below.
    for (const QByteArray &entry : BlockingProcess::currentEnvironment())
        if (!entry.startsWith("PATH=") && !entry.startsWith("GIT_TERMINAL_PROMPT="))
            environment.append(entry);
    environment.append("PATH=" + path.toLocal8Bit());
    environment.append("GIT_TERMINAL_PROMPT=0");
    return environment;
}

std::chrono::milliseconds queryLimit(double seconds)
{
    // Held to between 0 and 120 seconds and rounded up to a whole millisecond: 0.0004 gives 1 ms
    // instead of 0, and 500 gives 120,000 ms.
    return std::chrono::milliseconds(qint64(std::ceil(std::clamp(seconds, 0.0, 120.0) * 1000)));
}

} // namespace

QString PluginCommandQuery::searchPath()
{
    // The login shell's, which falls back to the editor's own (or "/usr/bin:/bin").
    const QString path = AgentSession::loginEnvironment().path;
    return path.isEmpty() ? AgentSession::inheritedPath() : path;
}

bool PluginCommandQuery::isSearchPathReady()
{
    return AgentSession::cachedLoginEnvironment().has_value();
}

std::expected<QString, QString> PluginCommandQuery::resolve(const QString &command, const QString &path)
{
    const QString trimmed = trimmedCommand(command);
    if (trimmed.isEmpty())
        return std::unexpected(u"runQuery() needs a command to run."_qs);
    if (trimmed.startsWith(u'-'))
        return std::unexpected(u"runQuery(\""_qs + trimmed + u"\") begins with a dash, which is not a command."_qs);
    // A null would end the name early once it is passed on as a C string, so the file checked
    // would not be the one asked for.
    if (trimmed.contains(QChar(0)))
        return std::unexpected(u"runQuery() was given a command with a null in it."_qs);
    if (!trimmed.contains(u'/')) {
        // Folders are tried in order and the first match wins. Empty entries, which a shell takes
        // as the current folder, are skipped.
        for (const QString &folder : path.split(u':', Qt::SkipEmptyParts)) {
            const QString candidate = QDir::cleanPath(folder + u'/' + trimmed);
            if (isExecutableFile(candidate))
                return candidate;
        }
        return std::unexpected(u"“"_qs + trimmed + u"” was not found on the PATH."_qs);
    }
    if (trimmed.startsWith(u'/')) {
        const QString clean = QDir::cleanPath(trimmed);
        if (isExecutableFile(clean))
            return clean;
        return std::unexpected(u"There is nothing executable at "_qs + clean + u"."_qs);
    }
    return std::unexpected(u"runQuery(\""_qs + trimmed
                           + u"\") is a relative path. Give a bare command name to look up on the PATH, or an absolute path."_qs);
}

PluginCommandQuery::Outcome PluginCommandQuery::run(const Request &request)
{
    BlockingProcess::Launch launch;
    launch.program = request.executable;
    launch.arguments = request.arguments;
    launch.workingDirectory = request.directory;
    launch.environment = queryEnvironment(searchPath());
    launch.limit = queryLimit(request.timeout);
    launch.stop = request.stop;
    const BlockingProcess::Collected collected = BlockingProcess::collect(launch, outputLimit);
    Outcome outcome;
    if (!collected.started) {
        outcome.standardError = collected.failure;
        return outcome;
    }
    outcome.timedOut = collected.stopped;
    // A child ended by signal 15 reports 15, not the 143 a shell would give. After a stop,
    // `status` keeps its initial value.
    if (!collected.stopped)
        outcome.status = collected.signal != 0 ? collected.signal : collected.exitCode;
    // Qt's decoder replaces every ill-formed sequence with U+FFFD.
    outcome.standardOutput = QString::fromUtf8(collected.output);
    outcome.standardError = QString::fromUtf8(collected.errors);
    outcome.truncated = collected.truncated;
    return outcome;
}
