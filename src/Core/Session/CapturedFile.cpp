/*
 * Writes to disk under no name first and gives the finished file its name afterwards. The object
 * owns the descriptor from create on and closes it when destroyed. Placing it syncs the content,
 * links it under a temporary name and renames that over the target; the content must come first,
 * or a crash could leave the name on a file whose bytes never arrived.
 */
#include "Core/Session/CapturedFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

std::shared_ptr<CapturedFile> CapturedFile::create(const QString &folder)
{
    // O_TMPFILE takes the folder, not a file name. Without O_EXCL the file may still be linked
    // later.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;
    return std::make_shared<CapturedFile>(descriptor);
}

CapturedFile::~CapturedFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString CapturedFile::placeAt(const QString &path) const
{
    const auto failure = [](const char *step) { return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno))); };
    if (::fdatasync(m_descriptor) != 0)
        return failure("sync");
    // An unnamed file gets a name only through its descriptor's entry in /proc; it takes a
    // temporary name first, so that the old backup stays whole until the rename.
    const QFileInfo target(path);
    // In the target's own folder, because rename cannot cross file systems.
    const QByteArray temporary = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                                   + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(8));
    const QByteArray source = "/proc/self/fd/" + QByteArray::number(m_descriptor);
    // AT_SYMLINK_FOLLOW links the open file itself, not the /proc symlink that leads to it.
    if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0)
        return failure("link");
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        // Read before unlink, which may overwrite errno.
        const QString cause = failure("rename");
        ::unlink(temporary.constData());
        return cause;
    }
    const int folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}
