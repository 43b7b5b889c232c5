/*
 * Checks how a vault file is saved: a save goes through only if the path still holds the bytes
 * last read or written, or holds nothing when the object was made without any. Most tests build an
 * envelope of filler bytes, save it, change the disk behind the object's back, and save again,
 * comparing the error, the fingerprint and the file. The fingerprint ties the saves together: it
 * moves on with a successful save and stays put after a failed one. The last test starts this same
 * program twice as child processes, which run the session at the end and report through their
 * output.
 */
#include "Core/Vault/VaultFile.h"

#include "Core/Vault/VaultCrypto.h"
#include "Platform/AtomicFile.h"

#include "support/IsolatedTest.h"
#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An envelope whose boxes are only the right sizes: storage never looks inside them.
VaultEnvelope storedEnvelope(char fill)
{
    // Each call makes a new identifier, so two envelopes with the same fill still differ as JSON;
    // tests keep the envelope they saved to compare with. The fill shows later whose bytes reached
    // the disk.
    return VaultEnvelope {VaultCrypto::formatVersion, QUuid::createUuid(), QByteArray(32, fill), VaultCrypto::newRounds,
                          QByteArray(60, fill), std::nullopt, QByteArray(30, fill)};
}

mode_t modeOf(const QString &path)
{
    // Looks at the entry itself and doesn't follow a link, so a link left in place of the vault
    // wouldn't pass with its target's mode.
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// What a regular file at `path` holds; nothing for anything else (reading a pipe would wait).
QByteArray regularFileBytes(const QString &path)
{
    struct stat status {};
    // The type is only looked at once lstat has succeeded. An empty result can mean an empty file,
    // a missing one or another type, so callers that care also check for existence.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return readTestFile(path);
}

ssize_t writeOnAFullDisk(int, const void *, size_t)
{
    // Fails as write(2) does on a full disk: it takes no bytes, returns -1 and leaves the cause in
    // errno, from which the message is made.
    errno = ENOSPC;
    return -1;
}

class VaultFileTest : public IsolatedTest {
protected:
    QString vaultPath() const { return pathFor(u"Notes.halvenorvault"_qs); }

    // A vault file on disk, and a `VaultFile` that has read it.
    VaultFile opened(const VaultEnvelope &envelope)
    {
        // The same bytes go to the disk and to the object, so its fingerprint matches the file and
        // the first save passes unless a test changes something in between.
        const QByteArray bytes = envelope.toJson();
        writeTestFile(vaultPath(), bytes);
        return VaultFile(vaultPath(), bytes);
    }
};

TEST_F(VaultFileTest, aNewVaultIsMadePrivateAndOnlyWhereNothingIs)
{
    const VaultEnvelope envelope = storedEnvelope('a');
    // Made without any bytes, the object expects nothing at its path and has no fingerprint until
    // its first save.
    VaultFile created(vaultPath());
    ASSERT_TRUE(created.save(envelope));
    EXPECT_EQ(readTestFile(vaultPath()), envelope.toJson());
    EXPECT_EQ(modeOf(vaultPath()), 0600u);
    EXPECT_EQ(created.fingerprint(), VaultFile::digest(envelope.toJson()));

    const QString folder = pathFor(u"folder.halvenorvault"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The link points at nothing, so a check that follows links would find the path free. The save
    // must still refuse, and must not create "nowhere" beside it.
    const QString link = pathFor(u"link.halvenorvault"_qs);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(link).constData()), 0);
    const QString other = writeTestFile(pathFor(u"other.halvenorvault"_qs), "someone else's");
    // The first entry is taken by the vault saved above; the others are a folder, a dangling link
    // and a file from elsewhere.
    for (const QString &taken : QStringList {vaultPath(), folder, link, other}) {
        VaultFile fresh(taken);
        const auto saved = fresh.save(storedEnvelope('b'));
        ASSERT_FALSE(saved) << taken.toStdString();
        EXPECT_EQ(saved.error(), VaultError::of(VaultError::Code::conflict));
        EXPECT_FALSE(fresh.fingerprint());
    }
    EXPECT_EQ(readTestFile(vaultPath()), envelope.toJson());
    EXPECT_EQ(readTestFile(other), "someone else's");
    EXPECT_FALSE(QFile::exists(pathFor(u"nowhere"_qs)));
}

TEST_F(VaultFileTest, aFileChangedGoneOrGrownSinceLastSeenIsNeverOverwritten)
{
    using Change = std::function<void(const QString &path)>;
    // Only content counts as a change: rewriting the same bytes or shifting the file's time by
    // five hours is no conflict.
    const struct {
        const char *what;
        Change change;
        bool conflict;
    } cases[] = {
        {"left alone", [](const QString &) {}, false},
        {"rewritten with its own bytes", [](const QString &path) { writeTestFile(path, readTestFile(path)); }, false},
        {"touched", [](const QString &path) { ageTestFile(path, std::chrono::hours(5)); }, false},
        {"one byte changed",
         [](const QString &path) {
             QByteArray bytes = readTestFile(path);
             // Swaps a single byte and keeps the length, so neither a size check nor a look at the
             // start of the file would notice it.
             bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == 'a' ? 'b' : 'a';
             writeTestFile(path, bytes);
         },
         true},
        {"emptied", [](const QString &path) { writeTestFile(path, {}); }, true},
        {"deleted", [](const QString &path) { QFile::remove(path); }, true},
        {"moved away", [](const QString &path) { QFile::rename(path, path + u".moved"_qs); }, true},
        {"replaced by a folder", [](const QString &path) { QFile::remove(path); QDir().mkpath(path); }, true},
        {"replaced by a pipe", [](const QString &path) { QFile::remove(path); ::mkfifo(QFile::encodeName(path).constData(), 0600); }, true},
        {"grown past 8 MiB",
         [](const QString &path) { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), VaultCrypto::largestFile + 1), 0); },
         true},
    };
    for (const auto &file : cases) {
        // The case before may have left a folder, a file or a pipe at this path, and each needs
        // its own way of removal before a new vault can be written there.
        QDir(vaultPath()).removeRecursively();
        QFile::remove(vaultPath());
        ::rmdir(QFile::encodeName(vaultPath()).constData());
        const VaultEnvelope first = storedEnvelope('a');
        VaultFile vault = opened(first);
        // Taken before the change, since a refused save must leave the object with the fingerprint
        // of what it last saw, not of what it found.
        const std::optional<QByteArray> seen = vault.fingerprint();
        file.change(vaultPath());
        // Read through the helper because one case leaves a pipe here, on which a plain read would
        // wait forever.
        const QByteArray before = regularFileBytes(vaultPath());
        const bool existed = QFileInfo::exists(vaultPath());
        const VaultEnvelope next = storedEnvelope('c');
        const auto saved = vault.save(next);
        if (!file.conflict) {
            EXPECT_TRUE(saved) << file.what;
            EXPECT_EQ(readTestFile(vaultPath()), next.toJson()) << file.what;
            EXPECT_EQ(vault.fingerprint(), VaultFile::digest(next.toJson())) << file.what;
            continue;
        }
        ASSERT_FALSE(saved) << file.what;
        EXPECT_EQ(saved.error().message,
                  u"The vault changed outside Halvenor. Save an encrypted backup of your changes before reopening it."_qs);
        EXPECT_EQ(vault.fingerprint(), seen) << file.what;
        EXPECT_EQ(regularFileBytes(vaultPath()), before) << file.what;
        // Needed beside the byte check, which gives an empty result for a missing file, a folder
        // and an emptied file alike. It shows that a deleted or moved vault isn't made again.
        EXPECT_EQ(QFileInfo::exists(vaultPath()), existed) << file.what;
    }
}

TEST_F(VaultFileTest, savesFollowOneAnotherAndRestoredBytesPassAgain)
{
    const VaultEnvelope first = storedEnvelope('a');
    VaultFile vault = opened(first);
    const VaultEnvelope second = storedEnvelope('b');
    ASSERT_TRUE(vault.save(second));
    const VaultEnvelope third = storedEnvelope('c');
    // Passes only because the save before it moved the fingerprint on to the second envelope's
    // bytes.
    ASSERT_TRUE(vault.save(third));
    EXPECT_EQ(readTestFile(vaultPath()), third.toJson());

    writeTestFile(vaultPath(), "changed elsewhere");
    EXPECT_EQ(vault.save(first).error().code, VaultError::Code::conflict);
    // The refused save left the fingerprint at the third envelope, so putting those bytes back is
    // enough for the next save to pass; the object needn't be opened again.
    writeTestFile(vaultPath(), third.toJson());
    ASSERT_TRUE(vault.save(first));
    EXPECT_EQ(readTestFile(vaultPath()), first.toJson());
    // Deleted after opening: the old path is not made again.
    QFile::remove(vaultPath());
    EXPECT_EQ(vault.save(second).error().code, VaultError::Code::conflict);
    EXPECT_FALSE(QFile::exists(vaultPath()));
}

TEST_F(VaultFileTest, aFailedWriteKeepsTheFileAndTheFingerprintOfTheLastBytesOnDisk)
{
    const VaultEnvelope first = storedEnvelope('a');
    VaultFile vault = opened(first);
    const std::optional<QByteArray> seen = vault.fingerprint();
    AtomicFile::Io fullDisk;
    fullDisk.write = writeOnAFullDisk;
    AtomicFile::replaceStandardIo(&fullDisk);
    const auto failed = vault.save(storedEnvelope('b'));
    // Put back before the first assertion: a failing ASSERT leaves the test at once, and later
    // writes would otherwise still use the failing function.
    AtomicFile::replaceStandardIo(nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), VaultError::withMessage(VaultError::Code::file, u"There isn’t enough space on the disk."_qs));
    EXPECT_EQ(vault.fingerprint(), seen);
    EXPECT_EQ(readTestFile(vaultPath()), first.toJson());
    // Counts hidden files too, so a temporary file left by the failed write would make this 2.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // The failure isn't lasting: the same object saves as soon as writing works again.
    EXPECT_TRUE(vault.save(storedEnvelope('b')));
}

TEST_F(VaultFileTest, aFullDiskFailsTheSaveAndKeepsTheVault)
{
    // Runs against a real file system that is really full, where the test above only replaces the
    // write call.
    SmallFileSystem disk(pathFor(u"disk"_qs), 64 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.reason().toStdString();
    const QString path = disk.path() + u"/Notes.halvenorvault"_qs;
    VaultEnvelope envelope = storedEnvelope('a');
    const QByteArray first = envelope.toJson();
    VaultFile created(path);
    ASSERT_TRUE(created.save(envelope));
    ASSERT_TRUE(disk.fill());
    // The content box grows from 30 to 8192 bytes, so the new file needs more room than the old
    // one.
    envelope.content = QByteArray(8192, 'z');
    const auto saved = created.save(envelope);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, VaultError::Code::file);
    EXPECT_EQ(saved.error().message, u"There isn’t enough space on the disk."_qs);
    EXPECT_EQ(readTestFile(path), first);
    EXPECT_EQ(created.fingerprint(), VaultFile::digest(first));
    disk.free();
    // Passes because the fingerprint still matches the old file, which the failed save left whole.
    EXPECT_TRUE(created.save(envelope));
}

// The processes that hold or wait for a lock on the file at `path`, from the kernel's table:
// "->" marks a waiter.
int waitersForLockOn(const QString &path)
{
    struct stat status {};
    // The lock table lists files by inode, not by path. The -1 for a missing file can never equal
    // the number of waiters a caller hopes for.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The colon and the space enclose the whole number, so inode 123 doesn't match a line for 4123
    // or 1234.
    const QByteArray inode = ':' + QByteArray::number(qulonglong(status.st_ino)) + ' ';
    int waiters = 0;
    for (const QByteArray &line : readTestFile(u"/proc/locks"_qs).split('\n'))
        waiters += line.contains("->") && line.contains(inode) ? 1 : 0;
    return waiters;
}

TEST_F(VaultFileTest, twoProcessesSavingOneVaultAtOnceGiveOneWinnerAndOneConflict)
{
    const VaultEnvelope original = storedEnvelope('a');
    writeTestFile(vaultPath(), original.toJson());
    // Held while both start, so that both are inside their save, waiting, when it is let go.
    const int held = ::open(QFile::encodeName(vaultPath()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file, and a child inheriting the descriptor would keep it
    // held after the close below. O_CLOEXEC prevents that.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<std::unique_ptr<QProcess>> savers;
    for (const char *fill : {"b", "c"}) {
        auto saver = std::make_unique<QProcess>();
        // Starts from the current environment because setting one on the process replaces
        // everything the child would inherit.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HALVENOR_TEST_CHILD_SESSION"_qs, u"1"_qs);
        environment.insert(u"HALVENOR_TEST_VAULT"_qs, vaultPath());
        environment.insert(u"HALVENOR_TEST_VAULT_FILL"_qs, QString::fromLatin1(fill));
        saver->setProcessEnvironment(environment);
        saver->setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the child before the program starts, and has the kernel kill it if the parent
        // dies, so no saver is left waiting on a lock.
        saver->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        saver->start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=VaultFileSaverChildSession.*"_qs});
        savers.push_back(std::move(saver));
    }
    // The result is stored and checked only after the lock is let go, so that a timeout doesn't
    // leave the savers blocked.
    const bool bothWaiting = QTest::qWaitFor([this] { return waitersForLockOn(vaultPath()) == 2; }, 60'000);
    ::close(held);
    ASSERT_TRUE(bothWaiting);
    QStringList outcomes;
    for (const auto &saver : savers) {
        ASSERT_TRUE(saver->waitForFinished(60'000));
        const QString output = QString::fromUtf8(saver->readAll());
        EXPECT_EQ(saver->exitCode(), 0) << output.toStdString();
        // Output with neither marker is kept whole as the outcome, so the failed comparison below
        // shows what the child printed.
        outcomes << (output.contains(u"outcome: saved"_qs) ? u"saved"_qs : output.contains(u"outcome: conflict"_qs) ? u"conflict"_qs : output);
    }
    // Either child may win; sorting makes both orders come out as "conflict", "saved".
    outcomes.sort();
    EXPECT_EQ(outcomes, QStringList({u"conflict"_qs, u"saved"_qs}));
    // The winner's whole envelope, never a mix: every byte of its boxes is its own fill.
    const auto onDisk = VaultEnvelope::fromJson(readTestFile(vaultPath()));
    ASSERT_TRUE(onDisk);
    const char fill = onDisk->content.at(0);
    EXPECT_TRUE(fill == 'b' || fill == 'c');
    EXPECT_EQ(onDisk->salt, QByteArray(32, fill));
    EXPECT_EQ(onDisk->passwordKey, QByteArray(60, fill));
    EXPECT_EQ(onDisk->content, QByteArray(30, fill));
}

// A suite of its own lets the parent's filter pick exactly this test. It uses the plain test base
// and works on the path handed down by the parent.
class VaultFileSaverChildSession : public ::testing::Test {};

// One of the two savers: reads the vault, then saves an envelope of its own over it.
TEST_F(VaultFileSaverChildSession, savesTheVaultItRead)
{
    // In an ordinary run of the whole program there is no parent to set the path, so the session
    // is skipped.
    if (!qEnvironmentVariableIsSet("HALVENOR_TEST_VAULT"))
        GTEST_SKIP() << "runs only as a child of VaultFileTest";
    const QString path = qEnvironmentVariable("HALVENOR_TEST_VAULT");
    // Neither saver can finish while the parent holds the lock, so both read the original bytes.
    // Whoever gets the lock second then finds the other's envelope and must report a conflict.
    VaultFile vault(path, readTestFile(path));
    const auto saved = vault.save(storedEnvelope(qEnvironmentVariable("HALVENOR_TEST_VAULT_FILL").at(0).toLatin1()));
    // The parent searches the output for these exact words, with the test framework's own lines
    // around them. "failed" matches neither and so shows up there as an unexpected outcome.
    std::printf("outcome: %s\n", saved ? "saved" : saved.error().code == VaultError::Code::conflict ? "conflict" : "failed");
    std::fflush(stdout);
}

} // namespace
