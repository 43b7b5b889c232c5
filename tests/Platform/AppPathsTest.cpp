/*
 * Checks which folders AppPaths hands out for application data, temporary files and the session's
 * runtime files, and that the ones it makes have mode 0700. A test changes the XDG variables or
 * prepares folders on disk, calls AppPaths, then looks at the path, the mode and sometimes the
 * error text. Both kinds of folder have a fallback below the temporary folder, named for the user
 * id, and the two treat a folder found there differently. An open one is refused for application
 * data but closed again for runtime files, while a link is refused for both.
 */
#include "Platform/AppPaths.h"

#include "support/IsolatedTest.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two fallback paths are spelled out here rather than asked of AppPaths, so a change of name
// there shows up as a failure. They differ just in the case of their first letter.
class AppPathsTest : public IsolatedTest {
protected:
    // Uses lstat, so a link is reported with its own mode and not that of its target. A path that
    // cannot be read gives 0, which fails a comparison with 0700.
    static mode_t modeOf(const QString &path)
    {
        struct stat status = {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            return 0;
        return status.st_mode & 0777;
    }

    static QString privateTemporaryFolder()
    {
        return QDir::tempPath() + QStringLiteral("/halvenor-") + QString::number(::getuid());
    }

    // The stand-in for the data folder, named for this user.
    static QString standInFolder()
    {
        return QDir::tempPath() + QStringLiteral("/Halvenor-") + QString::number(::getuid());
    }

    // A data folder below a plain file can never be created.
    void blockTheDataFolder()
    {
        // Making a folder below a regular file fails even for the superuser, which taking away
        // write permission would not achieve.
        const QString blocker = pathFor(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
    }
};

TEST_F(AppPathsTest, ApplicationSupportIsAPrivateFolderInTheDataFolder)
{
    const QString expected = home() + QStringLiteral("/.local/share/Halvenor");
    // Makes sure the folder checked below was made by the call and was not there before.
    ASSERT_FALSE(QFileInfo::exists(expected));

    EXPECT_EQ(AppPaths::applicationSupport(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(modeOf(expected), mode_t(0700));
}

TEST_F(AppPathsTest, ApplicationSupportFollowsTheEnvironmentOfEachCall)
{
    const QString other = pathFor(QStringLiteral("elsewhere/data"));
    // Set after the fixture's own value, so a path remembered from an earlier call would fail
    // here.
    qputenv("XDG_DATA_HOME", QFile::encodeName(other));

    EXPECT_EQ(AppPaths::applicationSupport(), other + QStringLiteral("/Halvenor"));
}

TEST_F(AppPathsTest, SubfoldersAreMadePrivateOnDemand)
{
    // Nothing has asked for the parent folder yet, so this one call has to make the whole chain
    // down to the subfolder.
    const QString buffers = AppPaths::applicationSupport(QStringLiteral("UnsavedBuffers")).value();

    EXPECT_EQ(buffers, home() + QStringLiteral("/.local/share/Halvenor/UnsavedBuffers"));
    EXPECT_TRUE(QFileInfo(buffers).isDir());
    EXPECT_EQ(modeOf(buffers), mode_t(0700));
}

TEST_F(AppPathsTest, AnExistingFolderIsTakenAsItIs)
{
    const QString folder = home() + QStringLiteral("/.local/share/Halvenor");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The marker would be lost if the existing folder were emptied or replaced by a new one.
    QFile marker(folder + QStringLiteral("/kept"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    EXPECT_EQ(AppPaths::applicationSupport(), folder);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/kept")));
}

TEST_F(AppPathsTest, APrivateTemporaryFolderOfThisUserStandsInWhenTheDataFolderCannotBeMade)
{
    blockTheDataFolder();

    const QString expected = standInFolder();
    EXPECT_EQ(AppPaths::applicationSupport(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(modeOf(expected), mode_t(0700));
    EXPECT_EQ(AppPaths::applicationSupport(QStringLiteral("Conversations")),
              expected + QStringLiteral("/Conversations"));
    // A subfolder inside the fallback must be as private as the fallback itself.
    EXPECT_EQ(modeOf(expected + QStringLiteral("/Conversations")), mode_t(0700));
}

// Anyone may make the stand-in first; then what is kept there could be read by them.
TEST_F(AppPathsTest, AStandInFolderThatIsNotOursAloneIsRefused)
{
    const QString elsewhere = pathFor(QStringLiteral("someone-elses"));
    // Each case spoils one property and leaves the others as they should be, so a refusal can be
    // traced to that property.
    const struct {
        const char *what;
        bool needsSuperuser;
        std::function<void(const QString &)> prepare;
    } cases[] = {
        {"a link", false,
         [&elsewhere](const QString &folder) {
             // The link's target is owned by this user and has mode 0700, which leaves the link
             // itself as the reason to refuse.
             QDir().mkpath(elsewhere);
             ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
             QFile::link(elsewhere, folder);
         }},
        {"another user's", true,
         [](const QString &folder) {
             // The mode is a correct 0700 here; just the owner is wrong.
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0700);
             ::chown(QFile::encodeName(folder).constData(), 4321, 4321);
         }},
        {"open to others", false,
         [](const QString &folder) {
             // chmod follows because the umask trims the mode that mkpath gives a new folder.
             QDir().mkpath(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0777);
         }},
    };
    blockTheDataFolder();
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Just this case is passed over for an ordinary user; the others still run.
        if (testCase.needsSuperuser && ::geteuid() != 0) {
            std::printf("skipped “%s”: only the superuser may give a folder away\n", testCase.what);
            continue;
        }
        const QString folder = standInFolder();
        testCase.prepare(folder);

        const auto support = AppPaths::applicationSupport();
        const auto buffers = AppPaths::applicationSupport(QStringLiteral("UnsavedBuffers"));

        ASSERT_FALSE(support);
        ASSERT_FALSE(buffers);
        // The message has to name the refused folder, so that a user can find it and deal with it.
        EXPECT_TRUE(support.error().message.contains(folder)) << support.error().message.toStdString();
        // A refusal must come before anything is put into the folder, the requested subfolder
        // included. For the link this lists the target's contents.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The order matters: this removes a link and fails on a real folder, which the next line
        // then deletes. With a link still in place, the recursive removal would reach into its
        // target. The next case needs the path free again.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }
}

TEST_F(AppPathsTest, TemporaryIsTheSystemTemporaryFolder)
{
    // The first check shows that the test's own temporary folder is in force, the second that
    // AppPaths agrees with Qt about it.
    EXPECT_EQ(AppPaths::temporary(), root() + QStringLiteral("/tmp"));
    EXPECT_EQ(AppPaths::temporary(), QDir::tempPath());
}

TEST_F(AppPathsTest, RuntimeIsTheSessionFolderWhenItIsPrivate)
{
    // Nothing is prepared here, so the session folder the environment sets up must already pass
    // the privacy check.
    const auto runtime = AppPaths::runtime();

    ASSERT_TRUE(runtime) << runtime.error().message.toStdString();
    EXPECT_EQ(*runtime, root() + QStringLiteral("/runtime"));
}

TEST_F(AppPathsTest, RuntimeFallsBackToAPrivateTemporaryFolder)
{
    // Four ways in which the session's folder is unusable: no variable, a path to nothing, a
    // folder others may read, and a path that is not absolute.
    const struct {
        const char *name;
        std::function<void(const QString &)> prepare;
    } cases[] = {
        {"unset", [](const QString &) { qunsetenv("XDG_RUNTIME_DIR"); }},
        {"missing",
         [](const QString &root) {
             qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/gone")));
         }},
        {"open to others",
         [](const QString &root) {
             ::chmod(QFile::encodeName(root + QStringLiteral("/runtime")).constData(), 0755);
         }},
        {"relative", [](const QString &) { qputenv("XDG_RUNTIME_DIR", "runtime"); }},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The previous case has changed the variable or the folder's mode, so the surroundings are
        // set up afresh before the next change.
        TestEnvironment::redirectUserFolders(root());
        testCase.prepare(root());

        const auto runtime = AppPaths::runtime();

        ASSERT_TRUE(runtime) << runtime.error().message.toStdString();
        EXPECT_EQ(*runtime, privateTemporaryFolder());
        EXPECT_TRUE(QFileInfo(*runtime).isDir());
        EXPECT_EQ(modeOf(*runtime), mode_t(0700));
        // Removed so that the next case has to make the folder itself instead of finding this one.
        QDir(privateTemporaryFolder()).removeRecursively();
    }
}

TEST_F(AppPathsTest, AnOpenedUpFallbackFolderIsClosedAgain)
{
    qunsetenv("XDG_RUNTIME_DIR");
    // The umask may trim the mode given to mkdir; under 077 the folder would already be 0700 and
    // the test would show nothing. The chmod after it sets 0755 exactly.
    ASSERT_EQ(::mkdir(QFile::encodeName(privateTemporaryFolder()).constData(), 0755), 0);
    ::chmod(QFile::encodeName(privateTemporaryFolder()).constData(), 0755);

    const auto runtime = AppPaths::runtime();

    ASSERT_TRUE(runtime);
    // The folder is repaired and used, unlike the fallback for application data, which is refused
    // when it is open to others.
    EXPECT_EQ(modeOf(*runtime), mode_t(0700));
}

TEST_F(AppPathsTest, AFallbackFolderThatIsALinkIsRefused)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString target = pathFor(QStringLiteral("someone-elses"));
    // The target is private and belongs to this user, so the link alone is the ground for the
    // refusal.
    ASSERT_TRUE(QDir().mkpath(target));
    ::chmod(QFile::encodeName(target).constData(), 0700);
    ASSERT_TRUE(QFile::link(target, privateTemporaryFolder()));

    const auto runtime = AppPaths::runtime();

    ASSERT_FALSE(runtime);
    EXPECT_TRUE(runtime.error().message.contains(privateTemporaryFolder()));
}

} // namespace
