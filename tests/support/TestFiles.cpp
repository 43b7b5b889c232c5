/*
 * Writes, reads and ages files for tests, reporting failed writes and time changes through
 * GoogleTest.
 */
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

QString writeTestFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Flushing here brings out an error, such as a full disk, that buffered writing would hide
    // until close.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush())
        << path.toStdString();
    return path;
}

QByteArray readTestFile(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one look alike to the caller.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ageTestFile(const QString &path, std::chrono::seconds age)
{
    struct timespec times[2] {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= age.count();
    // The first entry is the access time, the second the modification time.
    times[1] = times[0];
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}
