/*
 * Mounts a tmpfs of a given size on a folder and uses up its space with a filler file. If mounting
 * fails, the reason is kept and the destructor unmounts nothing. The other methods act on whatever
 * file system holds the folder, so isMounted() must be checked first.
 */
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

SmallFileSystem::SmallFileSystem(const QString &folder, qint64 bytes) : m_folder(folder)
{
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("only the superuser may mount a small file system");
        return;
    }
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData())
        == 0;
    if (!m_mounted)
        m_reason = QStringLiteral("mounting a tmpfs failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallFileSystem::~SmallFileSystem()
{
    // Detaching takes the mount out of the folder tree even while a file on it is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

qint64 SmallFileSystem::available() const
{
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(m_folder).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_bsize);
}

bool SmallFileSystem::fill(qint64 leaving)
{
    // Appending lets a second fill go on from the end of an existing filler.
    const int fd = ::open(QFile::encodeName(m_folder + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray zeros(4096, '\0');
    bool filled = true;
    // Free space is measured again after each write, since it shrinks by blocks. With 4096-byte
    // blocks, 12288 free and 5000 to leave, it writes 4096 and then 3192 bytes, and ends with 4096
    // free.
    for (qint64 wanted = available() - leaving; wanted > 0; wanted = available() - leaving) {
        if (::write(fd, zeros.constData(), size_t(qMin<qint64>(wanted, zeros.size()))) <= 0) {
            // Only a disk filled to the last byte may end with the disk saying it is full.
            filled = errno == ENOSPC && leaving == 0;
            break;
        }
    }
    ::close(fd);
    return filled;
}

void SmallFileSystem::free()
{
    QFile::remove(m_folder + QStringLiteral("/filler"));
}

bool SmallFileSystem::makeReadOnly()
{
    // The kernel refuses this while a file there is open for writing.
    return ::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool SmallFileSystem::makeWritable()
{
    // A remount sets the flags anew, so leaving out MS_RDONLY lifts it.
    return ::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr, MS_REMOUNT, nullptr) == 0;
}
