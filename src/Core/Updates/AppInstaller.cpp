/*
 * Replaces a release folder in two steps that share a `Staged` pair of paths. `stage` verifies an
 * archive and unpacks it into a hidden sibling, leaving the current folder untouched; `launchSwap`
 * then passes both paths and a backup path to a detached shell, and `abandon` undoes both steps.
 * Nothing is remembered between calls: the hidden paths are derived from the current folder's name
 * each time, and failures come back as text.
 */
#include "Core/Updates/AppInstaller.h"

#include "Core/Updates/ReleaseUnpacker.h"
#include "Core/Updates/ReleaseVerifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace AppInstaller {

namespace {

const QString notReplaceable = QStringLiteral("this copy of Halvenor is not somewhere it can replace itself");

// Adding or renaming entries in a directory needs search permission as well as write permission,
// so both are asked for.
bool isWritable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// An absent or malformed stamp gives an empty object, whose `id` reads as an empty string and so
// fails the comparison with `programId`.
QJsonObject stampOf(const QString &folder)
{
    QFile file(folder + u'/' + stampName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.read(64 * 1024)).object();
}

// "/opt/halvenor" with ".update" gives "/opt/.halvenor.update". `current` must not end in a slash,
// or its file name is empty and the result lands inside the folder itself.
QString besideCurrent(const QString &current, const char *suffix)
{
    const QFileInfo info(current);
    return info.absolutePath() + u'/' + u'.' + info.fileName() + QString::fromLatin1(suffix);
}

} // namespace

std::expected<QString, QString> releaseFolder(const QString &program)
{
    // Resolving links first means that a link in some other directory still leads to the real
    // folder. A path that does not exist resolves to an empty one and fails the name test below.
    const QFileInfo binary(QFileInfo(program).canonicalFilePath());
    const QFileInfo bin(binary.absolutePath());
    if (binary.fileName() != u"halvenor"_qs || bin.fileName() != u"bin"_qs)
        return std::unexpected(notReplaceable);
    const QString folder = bin.absolutePath();
    // A build tree and a shared prefix carry no stamp: what the package manager (or a build)
    // put there is theirs to replace.
    if (stampOf(folder).value(u"id"_qs).toString() != programId)
        return std::unexpected(notReplaceable);
    if (!isWritable(folder) || !isWritable(QFileInfo(folder).absolutePath()))
        return std::unexpected(notReplaceable);
    return folder;
}

std::expected<QString, QString> runningReleaseFolder()
{
    // When the running binary has been deleted, the kernel adds " (deleted)" to this link's
    // target, so the path no longer resolves and the folder is refused.
    return releaseFolder(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
}

QString stagedPath(const QString &current)
{
    return besideCurrent(current, ".update");
}

QString backupPath(const QString &current)
{
    return besideCurrent(current, ".old");
}

std::optional<QString> appComplaint(const QString &folder, const ReleaseManifest &manifest)
{
    const QJsonObject stamp = stampOf(folder);
    if (stamp.value(u"id"_qs).toString() != programId)
        return QStringLiteral("the release archive is not Halvenor");
    if (stamp.value(u"version"_qs).toString() != manifest.version)
        return QStringLiteral("the release archive is not version ") + manifest.version;
    const QFileInfo program(folder + u"/bin/halvenor"_qs);
    // `isFile` follows links, so a link to a program outside the folder would pass without the
    // separate test.
    if (!program.isFile() || program.isSymLink() || !program.isExecutable())
        return QStringLiteral("the release archive is not Halvenor");
    return std::nullopt;
}

std::expected<Staged, QString> stage(const QString &archive, const QByteArray &signature, const ReleaseManifest &manifest,
                                     const QString &publicKey, const QString &current)
{
    if (!isWritable(current) || !isWritable(QFileInfo(current).absolutePath()))
        return std::unexpected(notReplaceable);
    // One descriptor for the check and the unpacking: a file put in the archive's place after
    // the download, or during this check, is never unpacked.
    QFile file(archive);
    // Unbuffered, because the unpacker reads the bare descriptor and knows nothing of bytes held
    // in a `QFile` buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::unexpected(QStringLiteral("the download could not be read back"));
    if (std::optional<QString> complaint = ReleaseVerifier::complaint(file, manifest, signature, publicKey))
        return std::unexpected(*complaint);
    // The check has moved the offset that the unpacker shares, so it must go back to the start.
    if (::lseek(file.handle(), 0, SEEK_SET) != 0)
        return std::unexpected(QStringLiteral("the download could not be read back"));
    const Staged staged {stagedPath(current), current};
    // Remains of an interrupted attempt would otherwise mix with the new files.
    QDir(staged.app).removeRecursively();
    std::optional<QString> complaint = ReleaseUnpacker::unpack(file.handle(), staged.app);
    if (!complaint)
        complaint = appComplaint(staged.app, manifest);
    if (complaint) {
        QDir(staged.app).removeRecursively();
        return std::unexpected(*complaint);
    }
    return staged;
}

QString swapScript()
{
    QFile file(QStringLiteral(":/updates/swap.sh"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// With `sh -c`, the argument after the script becomes `$0`; the script then sees the pid as `$1`,
// the current folder as `$2`, the staged one as `$3` and the backup as `$4`.
std::expected<qint64, QString> launchSwap(const Staged &staged, qint64 pid)
{
    const QByteArray script = swapScript().toUtf8();
    if (script.isEmpty())
        return std::unexpected(QStringLiteral("the swap script is missing"));
    // Given as arguments, never written into the script: no path is ever read as shell text.
    const QList<QByteArray> arguments {"sh", "-c", script, "halvenor-update", QByteArray::number(pid),
                                       QFile::encodeName(staged.current), QFile::encodeName(staged.app),
                                       QFile::encodeName(backupPath(staged.current))};
    // These pointers borrow from `arguments`, which must live until the spawn returns.
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    for (int stream : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    // A session of its own, so that it outlives the program and whatever ends the program's
    // group; the default signal handling, not the program's.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The signal sets above take effect only with their flags set here.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int status = posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // `posix_spawn` returns the error number itself rather than leaving it in `errno`.
    if (status != 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(status)));
    return qint64(child);
}

void abandon(const Staged &staged, qint64 script)
{
    // The negative id reaches the whole group, including what the shell has started; a zero would
    // address the program's own group. Waiting reaps the shell and makes sure it has ended before
    // its staged folder is deleted.
    if (script > 0) {
        ::kill(-pid_t(script), SIGTERM);
        ::waitpid(pid_t(script), nullptr, 0);
    }
    QDir(staged.app).removeRecursively();
}

} // namespace AppInstaller
