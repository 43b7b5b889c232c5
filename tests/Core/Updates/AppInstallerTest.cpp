/*
 * Tests how a signed release archive is unpacked beside the installed folder, and when that folder
 * may be replaced at all. SetUp lays out an installed 2.1 under the test's home; stage() packs a
 * list of entries, signs the result and hands it to AppInstaller::stage, and besideCurrent() then
 * shows what is left on disk. A refusal must leave nothing there but the old folder. The
 * parameterised cases add to or alter a sound release, and one test goes through AppUpdateChecker
 * to cover download, install and a cancelled quit.
 */
#include "UpdateCheckerFixture.h"

#include "Core/Updates/AppInstaller.h"
#include "ReleaseArchiveMaker.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace Maker = ReleaseArchiveMaker;

// A release folder of 2.1 that the user unpacked in ~/Applications, and releases of 2.2
// made and signed for the test.
class AppInstallerTest : public UpdateCheckerFixture {
protected:
    void SetUp() override
    {
        // The fixture's own set-up goes first, since the paths below are built from home().
        UpdateCheckerFixture::SetUp();
        applications = home() + u"/Applications"_qs;
        current = applications + u"/Halvenor"_qs;
        QDir().mkpath(current + u"/bin"_qs);
        write(current + u"/bin/halvenor"_qs, Maker::program("old"), 0755);
        write(current + u'/' + AppInstaller::stampName, R"({"id": "com.halvenor.editor", "version": "2.1"})", 0644);
    }

    // A failed assertion in here ends this helper but not the test that called it, which carries
    // on with the file missing or short.
    static void write(const QString &path, const QByteArray &bytes, int mode)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closing flushes the bytes before chmod sets the exact mode; a mode given at creation
        // would be cut down by the umask.
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    }

    // Returns the permission bits together with set-user-ID, set-group-ID and sticky, or -1 when
    // the path can't be read. lstat looks at a link itself, so a link can't pass for the file it
    // points to.
    static int modeOf(const QString &path)
    {
        struct stat status {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
    }

    // Stages `entries`, packed and signed, as release 2.2.
    std::expected<AppInstaller::Staged, QString> stage(const QJsonArray &entries)
    {
        const QByteArray bytes = Maker::archive(entries, root());
        // This can't be an ASSERT: a fatal assertion needs a function that returns void.
        EXPECT_FALSE(bytes.isEmpty()) << "python3 is needed to write the archives";
        const QString archive = pathFor(u"Halvenor-2.2-linux-x86_64.tar.xz"_qs);
        write(archive, bytes, 0644);
        // Signature and manifest are made from the very bytes on disk, so a refusal comes from
        // what the archive holds, not from a bad signature.
        return AppInstaller::stage(archive, maker().sign(bytes), manifestOf(u"2.2"_qs, bytes), maker().publicKey(), current);
    }

    QStringList besideCurrent() const
    {
        // Hidden is needed because the staged folder's name starts with a dot, and System so that
        // broken links and device files would show up too. Sorting by name fixes the order that
        // the tests compare with.
        return QDir(applications).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString applications;
    QString current;
};

TEST_F(AppInstallerTest, aSoundReleaseIsStagedBesideTheFolderWithItsLinksAndPlainModes)
{
    const std::expected<AppInstaller::Staged, QString> staged = stage(Maker::release(u"2.2"_qs));
    ASSERT_TRUE(staged) << staged.error().toStdString();
    EXPECT_EQ(staged->app, applications + u"/.Halvenor.update"_qs);
    EXPECT_EQ(staged->current, current);
    // symLinkTarget gives an absolute path, so this also shows that the link resolves inside the
    // staged folder.
    EXPECT_EQ(QFileInfo(staged->app + u"/lib/libpdf.so"_qs).symLinkTarget(), staged->app + u"/lib/libpdf.so.1"_qs);
    EXPECT_EQ(modeOf(staged->app + u"/bin/halvenor"_qs), 0755);
    EXPECT_EQ(modeOf(staged->app + u"/lib/libpdf.so.1"_qs), 0644);
    EXPECT_EQ(besideCurrent(), (QStringList {u".Halvenor.update"_qs, u"Halvenor"_qs}));
}

TEST_F(AppInstallerTest, aLeftoverStagedCopyIsReplaced)
{
    QDir().mkpath(applications + u"/.Halvenor.update/stale"_qs);
    const std::expected<AppInstaller::Staged, QString> staged = stage(Maker::release(u"2.2"_qs));
    ASSERT_TRUE(staged) << staged.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(staged->app + u"/stale"_qs));
}

// One spoiled archive: the entries added to a sound release 2.2 and the start of the error
// expected for it.
struct RefusalCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    QJsonArray extra;
    const char *complaint;
    // The sound release's stamp is left out.
    bool dropsStamp = false;
};

class AppInstallerRefusals : public AppInstallerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AppInstallerRefusals, aHostileOrWrongArchiveIsRefusedAndNothingIsLeft)
{
    QJsonArray entries = Maker::release(u"2.2"_qs);
    // The stamp is taken out by its position, so a change to the order of entries in
    // Maker::release must be matched here.
    if (GetParam().dropsStamp)
        entries.removeAt(3);
    for (const QJsonValue &extra : GetParam().extra)
        entries.append(extra);
    const std::expected<AppInstaller::Staged, QString> staged = stage(entries);
    ASSERT_FALSE(staged);
    // Compares the beginning only, because the unpacking error goes on with a reason after its
    // colon.
    EXPECT_TRUE(staged.error().startsWith(QString::fromUtf8(GetParam().complaint))) << staged.error().toStdString();
    EXPECT_EQ(besideCurrent(), QStringList {u"Halvenor"_qs});
    EXPECT_FALSE(QFileInfo::exists(u"/tmp/halvenor-absolute-entry"_qs));
    // An entry named ../x would land here if it were unpacked from Applications.
    EXPECT_FALSE(QFileInfo::exists(home() + u"/x"_qs));
}

const char *const notHalvenor = "the release archive is not Halvenor";

// A link at Halvenor/out to ../.. leads one level above the unpacked tree. In throughALink the
// link itself stays inside, and it is writing a file through it that fails, hence the other
// complaint. The cases with a stamp of their own drop the sound one first, so the archive holds
// just one. A stamp of 2.2.0 is refused for a manifest of 2.2: the two must agree as written.
INSTANTIATE_TEST_SUITE_P(
    Archives, AppInstallerRefusals,
    ::testing::Values(
        RefusalCase {"dotDot", {Maker::file(u"Halvenor/../x"_qs, "x")}, notHalvenor},
        RefusalCase {"aboveTheTop", {Maker::file(u"../x"_qs, "x")}, notHalvenor},
        RefusalCase {"absolute", {Maker::file(u"/tmp/halvenor-absolute-entry"_qs, "x")}, notHalvenor},
        RefusalCase {"linkOut", {Maker::entry(u"Halvenor/out"_qs, "link", u"../.."_qs)}, notHalvenor},
        RefusalCase {"absoluteLink", {Maker::entry(u"Halvenor/out"_qs, "link", u"/etc"_qs)}, notHalvenor},
        RefusalCase {"throughALink",
                     {Maker::entry(u"Halvenor/l"_qs, "link", u"lib"_qs), Maker::file(u"Halvenor/l/evil"_qs, "x")},
                     "the release archive could not be unpacked: "},
        RefusalCase {"hardLink", {Maker::entry(u"Halvenor/h"_qs, "hard", u"Halvenor/bin/halvenor"_qs)}, notHalvenor},
        RefusalCase {"setUserId", {Maker::file(u"Halvenor/bin/su"_qs, "x", "4755")}, notHalvenor},
        RefusalCase {"device", {Maker::entry(u"Halvenor/null"_qs, "char")}, notHalvenor},
        RefusalCase {"fifo", {Maker::entry(u"Halvenor/pipe"_qs, "fifo")}, notHalvenor},
        RefusalCase {"twoTopFolders", {Maker::file(u"Other/x"_qs, "x")}, notHalvenor},
        RefusalCase {"noStamp", {}, notHalvenor, true},
        RefusalCase {"anotherId", {Maker::stamp(u"2.2"_qs, u"com.example.other"_qs)}, notHalvenor, true},
        RefusalCase {"anotherVersion", {Maker::stamp(u"2.2.0"_qs)}, "the release archive is not version 2.2", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppInstallerTest, anArchiveChangedAfterItsSignatureIsNeverUnpacked)
{
    const QByteArray bytes = Maker::archive(Maker::release(u"2.2"_qs), root());
    const QString archive = pathFor(u"Halvenor-2.2-linux-x86_64.tar.xz"_qs);
    // A sound archive of another release: signature and manifest still describe `bytes`, so
    // neither fits what is on disk.
    const QByteArray other = Maker::archive(Maker::release(u"2.3"_qs), root());
    write(archive, other, 0644);
    const std::expected<AppInstaller::Staged, QString> staged =
        AppInstaller::stage(archive, maker().sign(bytes), manifestOf(u"2.2"_qs, bytes), maker().publicKey(), current);
    ASSERT_FALSE(staged);
    EXPECT_EQ(besideCurrent(), QStringList {u"Halvenor"_qs});
}

TEST_F(AppInstallerTest, onlyAStampedReleaseFolderCanReplaceItself)
{
    // The program's path leads to the release folder two levels up, past bin.
    EXPECT_EQ(AppInstaller::releaseFolder(current + u"/bin/halvenor"_qs), current);
    // A build tree (this test's own program), and a prefix the package manager keeps.
    const QString prefix = home() + u"/.local"_qs;
    // Same layout as a release, a halvenor in bin, but with no stamp beside it.
    QDir().mkpath(prefix + u"/bin"_qs);
    write(prefix + u"/bin/halvenor"_qs, Maker::program("prefix"), 0755);
    const std::expected<QString, QString> expected =
        std::unexpected(u"this copy of Halvenor is not somewhere it can replace itself"_qs);
    EXPECT_EQ(AppInstaller::runningReleaseFolder(), expected);
    EXPECT_EQ(AppInstaller::releaseFolder(prefix + u"/bin/halvenor"_qs), expected);
    EXPECT_EQ(AppInstaller::releaseFolder(u"/usr/bin/sh"_qs), expected);
}

TEST_F(AppInstallerTest, aCancelledQuitGoesBackToReadyWithNoStagedCopy)
{
    const QByteArray bytes = Maker::archive(Maker::release(u"2.2"_qs), root());
    publish(u"2.2"_qs, bytes);
    AppUpdateChecker::Options installing = options();
    installing.releaseFolder = current;
    make(installing);
    int quits = 0;
    // Returning false stands for a user who cancels the quit. The staged program must already
    // exist when the question is put.
    checker->setQuit([&] {
        ++quits;
        EXPECT_TRUE(QFileInfo::exists(applications + u"/.Halvenor.update/bin/halvenor"_qs));
        return false;
    });
    checker->fetch(manifestOf(u"2.2"_qs, bytes));
    awaitDownload();
    ASSERT_EQ(checker->state().kind, UpdateState::ready) << checker->state().message.toStdString();
    // Kept as a copy, since install() changes the checker's state and the end of the test compares
    // with this one.
    const UpdateState ready = checker->state();
    checker->install(ready.file, *ready.manifest);
    // install() returns while the work is still going on, so the outcome has to be awaited through
    // the event loop.
    EXPECT_EQ(checker->state().kind, UpdateState::installing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker->state().kind != UpdateState::installing; }, 120'000));
    EXPECT_EQ(checker->state(), ready);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(besideCurrent(), QStringList {u"Halvenor"_qs});
}

TEST_F(AppInstallerTest, aFullDiskOrAReadOnlyOneLeavesTheFolderAsItWas)
{
    SmallFileSystem disk(home() + u"/Disk"_qs, 512 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.reason().toStdString();
    // Moves both paths to the small disk, so that stage() and besideCurrent() work there and not
    // in the folder from SetUp.
    applications = disk.path();
    current = applications + u"/Halvenor"_qs;
    QDir().mkpath(current + u"/bin"_qs);
    write(current + u"/bin/halvenor"_qs, Maker::program("old"), 0755);
    write(current + u'/' + AppInstaller::stampName, R"({"id": "com.halvenor.editor", "version": "2.1"})", 0644);
    QJsonArray large = Maker::release(u"2.2"_qs);
    // 1,048,576 bytes for a disk of 524,288: the file can't fit, so unpacking must stop halfway
    // and clear up after itself.
    large.append(Maker::file(u"Halvenor/lib/large.so"_qs, QByteArray(1024 * 1024, 'x')));
    const std::expected<AppInstaller::Staged, QString> full = stage(large);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), u"the release archive could not be unpacked: No space left on device"_qs);
    EXPECT_EQ(besideCurrent(), QStringList {u"Halvenor"_qs});

    // Program and stamp are still in place, so the refusal below comes from the disk no longer
    // taking writes.
    ASSERT_TRUE(disk.makeReadOnly());
    const std::expected<QString, QString> readOnly = AppInstaller::releaseFolder(current + u"/bin/halvenor"_qs);
    ASSERT_FALSE(readOnly);
    EXPECT_EQ(readOnly.error(), u"this copy of Halvenor is not somewhere it can replace itself"_qs);
}

} // namespace
