/*
 * Runs UnixSocket against real socket files under the test's own folder: listen must bind a file
 * of the mode asked for or name the call that failed, and refusesConnections must tell a served
 * socket from an abandoned one. The tests close the descriptors that listen hands out, and since
 * closing leaves the file in place, that is also how they make a dead socket.
 */
#include "Platform/UnixSocket.h"

#include "support/IsolatedTest.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class UnixSocketTest : public IsolatedTest {
protected:
    QByteArray socketPath() const { return QFile::encodeName(pathFor(QStringLiteral("runtime/test.sock"))); }
};

TEST_F(UnixSocketTest, ListensOnAFileOfTheGivenModeAndTellsALiveSocketFromADeadOne)
{
    const auto listener = UnixSocket::listen(socketPath(), 8, 0600);
    ASSERT_TRUE(listener) << qPrintable(listener.error().message());
    struct stat status = {};
    ASSERT_EQ(::lstat(socketPath().constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask keeps the permission bits and the three special bits above them, so a file left at
    // 0755 would fail.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_FALSE(UnixSocket::refusesConnections(socketPath()));

    ::close(*listener);
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(socketPath())));
    EXPECT_TRUE(UnixSocket::refusesConnections(socketPath()));
    // With no file there at all, connecting fails with ENOENT rather than ECONNREFUSED, and that
    // does not count as refusing.
    EXPECT_FALSE(UnixSocket::refusesConnections(socketPath() + ".missing"));
}

TEST_F(UnixSocketTest, NamesTheCallThatFailedInTheSystemsWords)
{
    const auto first = UnixSocket::listen(socketPath(), 8, 0600);
    ASSERT_TRUE(first);
    const auto second = UnixSocket::listen(socketPath(), 8, 0600);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), (UnixSocketError{QStringLiteral("bind"), EADDRINUSE}));
    EXPECT_EQ(second.error().message(), QStringLiteral("bind failed: Address already in use"));
    // A failed bind leaves the file it found; the first socket still listens there.
    EXPECT_FALSE(UnixSocket::refusesConnections(socketPath()));
    ::close(*first);

    const auto missingFolder = UnixSocket::listen(QFile::encodeName(pathFor(QStringLiteral("nowhere/test.sock"))), 8, 0600);
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().message(), QStringLiteral("bind failed: No such file or directory"));
}

} // namespace
