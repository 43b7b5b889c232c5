#include "Core/Plugins/GitRepository.h"

#include "Platform/BlockingProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <unistd.h>

namespace {

// Set by a git hook or `git rebase -x` that started the editor, each would turn "-C" towards
// another repository: a commit or discard would land in the wrong place.
constexpr std::array<QByteArrayView, 5> inheritedRepositoryVariables = {
    "GIT_DIR=", "GIT_WORK_TREE=", "GIT_INDEX_FILE=", "GIT_OBJECT_DIRECTORY=", "GIT_COMMON_DIR=",
};
// Set for every run; a prompt would wait for an answer nobody can give.
constexpr std::array<QByteArrayView, 2> gitRunVariables = {"GIT_TERMINAL_PROMPT=0", "GIT_OPTIONAL_LOCKS=0"};

QByteArrayList gitEnvironment()
{
    QByteArrayList environment = BlockingProcess::currentEnvironment();
    const auto replaced = [](const QByteArray &entry) {
        const auto starts = [&](QByteArrayView prefix) { return entry.startsWith(prefix); };
        return std::ranges::any_of(inheritedRepositoryVariables, starts)
               || std::ranges::any_of(gitRunVariables, [&](QByteArrayView set) {
                      return starts(set.first(set.indexOf('=') + 1));
                  });
    };
    environment.removeIf(replaced);
    for (QByteArrayView set : gitRunVariables)
        environment.append(set.toByteArray());
    return environment;
}

// Before every run's own arguments. Literal pathspecs keep "*" or ":(glob)" in a path from
// naming other files; the repository's own configuration may not turn a URL into a command
// (ext::) nor start a file-system monitor on a plain read.
QStringList gitLeadingArguments(const QString &root)
{
    return {QStringLiteral("-C"), root, QStringLiteral("--literal-pathspecs"),
            QStringLiteral("-c"), QStringLiteral("protocol.ext.allow=never"),
            QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false")};
}

QString gitStrictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

bool isGitExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

} // namespace

std::optional<GitRepository> GitRepository::discover(const QString &from, const QString &git)
{
    if (from.isEmpty() || !isGitExecutableFile(git))
        return std::nullopt;
    QString folder = QDir::cleanPath(QFileInfo(from).absoluteFilePath());
    for (int level = 0; level < mostFolders; ++level) {
        if (QFileInfo::exists(folder + (folder.endsWith(u'/') ? u".git"_qs : u"/.git"_qs)))
            return GitRepository(folder, git);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return std::nullopt;
        folder = parent;
    }
    return std::nullopt;
}

GitRepository GitRepository::stoppedBy(std::stop_token stop) const
{
    GitRepository copy = *this;
    copy.m_stop = std::move(stop);
    return copy;
}

std::optional<GitRepository::Invocation> GitRepository::invoke(const QStringList &arguments,
                                                               std::chrono::milliseconds timeout,
                                                               const std::optional<QString> &input) const
{
    BlockingProcess::Launch launch;
    launch.program = m_git;
    launch.arguments = gitLeadingArguments(m_root) + arguments;
    launch.workingDirectory = m_root;
    launch.environment = gitEnvironment();
    if (input)
        launch.input = input->toUtf8();
    launch.limit = timeout;
    launch.stop = m_stop;
    const std::optional<BlockingProcess::Finished> finished = BlockingProcess::run(launch);
    if (!finished)
        return std::nullopt;
    return Invocation{finished->status, gitStrictUtf8(finished->output), gitStrictUtf8(finished->errors)};
}

RepositoryOutcome GitRepository::perform(const QStringList &arguments, std::chrono::milliseconds timeout,
                                         const std::optional<QString> &input) const
{
    const std::optional<Invocation> ran = invoke(arguments, timeout, input);
    if (!ran)
        return {false, m_stop.stop_requested() ? stopped : timedOut};
    return {ran->status == 0, QString(ran->output + u'\n' + ran->errors).trimmed()};
}

std::optional<QString> GitRepository::read(const QStringList &arguments, std::initializer_list<int> accepted) const
{
    const std::optional<Invocation> ran = invoke(arguments, limit);
    if (!ran || std::ranges::find(accepted, ran->status) == accepted.end())
        return std::nullopt;
    return ran->output;
}
