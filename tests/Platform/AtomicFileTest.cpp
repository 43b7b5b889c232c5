/*
 * Tests that AtomicFile replaces, stages, commits and appends to files without ever leaving a
 * half-written one, and what it keeps of links, modes and owners. Failures are produced by passing
 * the options in injected, whose three functions obey the global faults; a test sets faults, calls
 * AtomicFile, then compares the file's bytes and the rest of the folder. The global has to be
 * reset between cases, because its counters run on. Further tests cover the names of temporary
 * files and the sweep that removes old ones. The tests about foreign owners need the superuser and
 * skip otherwise.
 */
#include "Platform/AtomicFile.h"

#include "Platform/AtomicFileTemporary.h"

#include "support/IsolatedTest.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/WarningCounter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <functional>
#include <vector>

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Code = FileWriteError::Code;

// The marker text keeps a file that cannot be opened apart from an empty one, so a lost file does
// not pass for an empty result.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Follows links, so for a link it describes the file at the end. If stat fails the zeroed
// structure comes back, and its mode of 0 does not match the modes expected in these tests.
struct stat statusOf(const QString &path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

// The injected calls: a plain function pointer cannot carry state, so the faults live here and
// each test sets them before writing.
struct Faults {
    // The write call (counting from 0) that fails, with this errno; -1 for none.
    int failingWrite = -1;
    // Takes effect just for the call picked by failingWrite.
    int writeError = EIO;
    // Most bytes one write takes, so a chunk arrives in several short writes.
    size_t mostPerWrite = SIZE_MAX;
    // Writes that are interrupted before they take anything, one before each real one.
    bool interrupted = false;
    // The errno of the sync of the file's own bytes, which comes before the rename; 0 lets it
    // through.
    int syncError = 0;
    // The errno of the folder's sync after the rename; 0 for none.
    int folderSyncError = 0;

    // Counts the attempts that get past the interruption check, so failingWrite means the same
    // call whether or not interruptions are on.
    int writes = 0;
    // Flipped by faultyWrite while interrupted is set; starting at true makes the very first write
    // an interrupted one.
    bool interruptNext = true;
};
// Shared by the three functions below and left as it is by a write, so a test that runs several
// cases assigns a fresh Faults() wherever counters or earlier faults would matter.
Faults faults;

// Interruption is tested first, then the chosen failure, and then the call goes to the system with
// a limited size. The errno is set just before returning -1, as the real call does.
ssize_t faultyWrite(int fd, const void *bytes, size_t size)
{
    // exchange returns the old flag and stores its opposite, so calls alternate: the first gives
    // EINTR, the second writes, the third gives EINTR again. A caller that does not retry after
    // EINTR fails at once.
    if (faults.interrupted && std::exchange(faults.interruptNext, !faults.interruptNext)) {
        errno = EINTR;
        return -1;
    }
    // The counter is compared before it grows, so failingWrite = 0 hits the first attempt and -1
    // matches none. The failed attempt counts too, and a later one would go through.
    if (faults.writes++ == faults.failingWrite) {
        errno = faults.writeError;
        return -1;
    }
    // With a limit of 3, a request for 30 bytes takes 3 and reports 3; the caller has to go on
    // from there.
    return ::write(fd, bytes, std::min(size, faults.mostPerWrite));
}

// Fails without syncing when an error is set, and otherwise does the real work.
int faultySync(int fd)
{
    if (faults.syncError != 0) {
        errno = faults.syncError;
        return -1;
    }
    return ::fdatasync(fd);
}

// Kept apart from faultySync because the two stand on either side of the rename: a failure there
// keeps the old file, a failure here comes when the new one is already in place.
int faultyFolderSync(int fd)
{
    if (faults.folderSyncError != 0) {
        errno = faults.folderSyncError;
        return -1;
    }
    return ::fsync(fd);
}

// No mode is asked for, so a replaced file is expected to keep the one it has.
const AtomicFile::Options injected{.mode = std::nullopt,
                                   .io = {.write = faultyWrite, .fdatasync = faultySync, .fsync = faultyFolderSync}};

// Gives each test a folder holding just notes.txt with "old bytes\n", the content that the failure
// tests expect to find untouched.
class AtomicFileTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Clears what the previous test left in the global.
        faults = Faults();
        folder = pathFor(QStringLiteral("files"));
        ASSERT_TRUE(QDir().mkpath(folder));
        path = folder + QStringLiteral("/notes.txt");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old bytes\n");
    }

    // What the folder holds besides the file: a temporary file left behind shows here.
    QStringList others() const
    {
        // Temporary names begin with a dot, so without the Hidden filter a forgotten one would go
        // unseen.
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("notes.txt"));
        return names;
    }

    QString folder;
    QString path;
};

TEST_F(AtomicFileTest, ChunksReplaceTheFileThroughShortAndInterruptedWrites)
{
    // The chunks come to 33 bytes, so at 3 bytes a time at least eleven writes are needed, each
    // preceded by an interruption. The empty chunk in the middle must be passed over and not taken
    // for the end.
    faults.mostPerWrite = 3;
    faults.interrupted = true;
    const QByteArrayView chunks[] = {"\xEF\xBB\xBF", "", "new text, longer than the old\n"};

    ASSERT_TRUE(AtomicFile::write(path, chunks, injected));

    EXPECT_EQ(readAll(path), QByteArray("\xEF\xBB\xBFnew text, longer than the old\n"));
    EXPECT_EQ(others(), QStringList());
}

// Every failure before the rename leaves the old bytes and no temporary file; the cause is named.
TEST_F(AtomicFileTest, AFailedWriteOrSyncNeverReplacesTheFile)
{
    const struct {
        const char *what;
        std::function<void()> inject;
        Code code;
        const char *message;
    } cases[] = {
        {"I/O error on the first write", [] { faults.failingWrite = 0; }, Code::ioError,
         "The disk reported an input/output error."},
        {"disk full after short writes",
         [] {
             // Two writes take 4 bytes each, "new " and "text", and the third finds the disk full,
             // so 8 bytes are already in the temporary file when it has to be dropped.
             faults.mostPerWrite = 4;
             faults.failingWrite = 2;
             faults.writeError = ENOSPC;
         },
         Code::noSpace, "There isn’t enough space on the disk."},
        {"quota used up",
         [] {
             faults.failingWrite = 1;
             faults.writeError = EDQUOT;
         },
         Code::quotaExceeded, "Your disk quota is used up."},
        {"failed sync", [] { faults.syncError = EIO; }, Code::ioError, "The disk reported an input/output error."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Without this the write counter of the last case would run on and failingWrite would pick
        // the wrong call.
        faults = Faults();
        testCase.inject();
        const QByteArrayView chunks[] = {"new ", "text that never arrives\n"};

        const auto written = AtomicFile::write(path, chunks, injected);

        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, testCase.code);
        // Compared word for word, since the message is meant to be read by the user.
        EXPECT_EQ(written.error().message.toStdString(), testCase.message);
        EXPECT_EQ(readAll(path), QByteArray("old bytes\n"));
        // The temporary file must be gone as well, not just the old bytes kept.
        EXPECT_EQ(others(), QStringList());
    }
}

// Bytes made while they are written: the file is replaced once the last piece is in, and a write
// that the maker gives up, or that the disk refuses halfway, leaves the old bytes.
// Once the rename is done the file holds the new bytes: a folder that then fails to sync makes
// the write a success with a warning, never a failure that would leave the caller thinking the
// old bytes are still there.
// Files staged, then committed at once: none changes before the commit, each takes its place
// with its permissions after it, and one whose sync fails keeps its old bytes.
TEST_F(AtomicFileTest, StagedFilesTakeTheirPlacesTogetherOnceSynced)
{
    // Lies in a subfolder, so the commit has to deal with files in two folders.
    const QString other = folder + QStringLiteral("/deeper/other.txt");
    writeTestFile(other, "other old\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // The failing round has to come first: it expects the original bytes, which the succeeding
    // round replaces.
    for (const bool syncFails : {true, false}) {
        SCOPED_TRACE(syncFails ? "the syncs fail" : "the syncs succeed");
        faults = Faults();
        faults.syncError = syncFails ? EIO : 0;
        std::vector<AtomicFile::Staged> staged;
        for (const QString &each : {path, other}) {
            const QByteArray bytes = QFileInfo(each).fileName().toUtf8() + QByteArray(" new\n");
            // The chunk is just a view of bytes, which end with this turn of the loop, before the
            // commit. stage must therefore have written them out by the time it returns.
            const QByteArrayView chunk(bytes);
            auto made = AtomicFile::stage(each, AtomicFile::Chunks(&chunk, 1), injected);
            ASSERT_TRUE(made);
            staged.push_back(*made);
        }
        // Staging puts the new bytes beside the target and leaves the target alone.
        EXPECT_EQ(readAll(path), QByteArray("old bytes\n")) << "not before the commit";

        const auto committed = AtomicFile::commit(staged, injected);

        // A result comes back for each staged file, so the caller can tell which ones were
        // replaced.
        ASSERT_EQ(committed.size(), 2u);
        EXPECT_EQ(committed[0].has_value(), !syncFails);
        EXPECT_EQ(committed[1].has_value(), !syncFails);
        EXPECT_EQ(readAll(path), syncFails ? QByteArray("old bytes\n") : QByteArray("notes.txt new\n"));
        EXPECT_EQ(readAll(other), syncFails ? QByteArray("other old\n") : QByteArray("other.txt new\n"));
        EXPECT_EQ(statusOf(path).st_mode & 07777, 0640u);
        EXPECT_EQ(others(), QStringList{QStringLiteral("deeper")});
        // others() looks at the top folder alone, so the subfolder is searched for leftovers
        // separately.
        EXPECT_EQ(QDir(folder + QStringLiteral("/deeper")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("other.txt")});
    }
}

TEST_F(AtomicFileTest, AFolderThatFailsToSyncAfterTheRenameIsAWarningNotAFailure)
{
    // EINVAL is what a file system answers when it does not support syncing a folder; there is
    // nothing to warn about then. The other two mean that the rename may not survive a crash, so
    // they are reported.
    const struct {
        const char *name;
        int error;
        bool warns;
    } rows[] = {
        {"input/output error", EIO, true},
        {"no space", ENOSPC, true},
        {"a file system that cannot sync folders", EINVAL, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The other faults keep their defaults in this test, so changing this one field is enough
        // between rows.
        faults.folderSyncError = row.error;
        WarningCounter warnings;
        // The text differs from row to row, so finding it proves that this row's write took place
        // and not an earlier one.
        const QByteArray text = QByteArray("new text after ") + row.name;
        const auto written = AtomicFile::write(path, QByteArrayView(text), injected);
        ASSERT_TRUE(written.has_value()) << written.error().message.toStdString();
        EXPECT_EQ(written->folderNotSynced.has_value(), row.warns);
        if (row.warns) {
            // The warning carries the same code that the errno would have as a failure.
            EXPECT_EQ(written->folderNotSynced->code, FileWriteError::fromSystemError(row.error).code);
        }
        EXPECT_EQ(warnings.count(), row.warns ? 1 : 0);
        EXPECT_EQ(readAll(path), text);
        EXPECT_TRUE(others().isEmpty()) << others().join(u' ').toStdString();
    }
}

TEST_F(AtomicFileTest, AWriteWithoutOptionsUsesTheStandardCallsATestPutInPlace)
{
    faults.folderSyncError = EIO;
    const AtomicFile::Io failingFolder{.write = ::write, .fdatasync = ::fdatasync, .fsync = faultyFolderSync};
    // Changes what later writes without options use, in the whole process, until it is undone.
    AtomicFile::replaceStandardIo(&failingFolder);
    const auto replaced = AtomicFile::write(path, QByteArrayView("through the standard calls"));
    // Restores the system's calls before any assertion: a failed one would leave the test early
    // and the faulty sync would stay in force for the tests that follow.
    AtomicFile::replaceStandardIo(nullptr);
    const auto system = AtomicFile::write(path, QByteArrayView("through the system's"));

    ASSERT_TRUE(replaced.has_value());
    EXPECT_TRUE(replaced->folderNotSynced.has_value());
    ASSERT_TRUE(system.has_value());
    EXPECT_FALSE(system->folderNotSynced.has_value());
}

// A file whose last change lies `age` in the past.
void makeAged(const QString &path, std::chrono::seconds age)
{
    ageTestFile(writeTestFile(path, "half a save"), age);
}

// A save killed midway leaves its temporary file beside the file; the next save of that file
// removes it, and only what is surely such a leftover.
TEST_F(AtomicFileTest, TheNextSaveRemovesTheTemporaryFilesThatKilledSavesLeft)
{
    using namespace std::chrono_literals;
    const auto inFolder = [this](const char *name) -> QString { return folder + u'/' + QString::fromLatin1(name); };
    // Tails of 12 and 13 lower-case letters and digits mixed, which is how a temporary name looks.
    // At two minutes old they count as abandoned, while the ten-second-old one below does not.
    const QStringList gone = {QStringLiteral(".notes.txt.k2j4h5g6f7d8"), QStringLiteral(".notes.txt.1y2p0ij32e8e7")};
    for (const QString &name : gone)
        makeAged(folder + u'/' + name, 2min);
    QStringList kept;
    // Makes a file that must survive and notes its name, so the expected list grows with the
    // cases.
    const auto keep = [&kept, &inFolder](const char *name, std::chrono::seconds age) {
        makeAged(inFolder(name), age);
        kept << QString::fromLatin1(name);
    };
    keep(".notes.txt.3a5b7c9d1e2f", 10s);             // a save that may still be running
    keep(".notes.txt.swp", 2min);                     // Vim's swap file
    keep(".notes.txt.bak", 2min);
    keep(".notes.txt.production", 2min);              // letters alone: a word
    keep(".notes.txt.2024010112", 2min);              // digits alone: a date
    keep(".notes.txt.K2J4H5G6F7D8", 2min);            // not how base 36 is spelled here
    keep(".notes.txt.zzzzzzzzzzzzz", 2min);           // more than 64 bits
    keep(".notes.txt.0k2j4h5g6f7d", 2min);            // a leading zero
    keep("notes.txt.k2j4h5g6f7d8", 2min);             // not hidden
    keep(".notes.txt.k2j4h5g6f7d8.orig", 2min);
    keep(".other.txt.k2j4h5g6f7d8", 2min);            // another file's, left for its own save
    // A fitting name is not enough: a folder and a link that carry one stay where they are.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral(".notes.txt.5f6g7h8j9k0l")));
    kept << QStringLiteral(".notes.txt.5f6g7h8j9k0l");
    ASSERT_TRUE(QFile::link(path, inFolder(".notes.txt.6f6g7h8j9k0l")));
    kept << QStringLiteral(".notes.txt.6f6g7h8j9k0l");
    // Just the superuser can make a file that belongs to someone else, so this case is left out
    // for other users and the rest of the test still runs.
    if (::geteuid() == 0) {
        keep(".notes.txt.7q8w9e0r1t2y", 2min);
        ASSERT_EQ(::lchown(QFile::encodeName(inFolder(".notes.txt.7q8w9e0r1t2y")).constData(), 4321, 4321), 0);
    } else {
        std::cout << "[ SKIPPED  ] another user's leftover: only the superuser may make one\n";
    }

    // An ordinary save triggers the sweep; nothing else in this test asks for it.
    ASSERT_TRUE(AtomicFile::write(path, QByteArrayView("saved again\n")));

    EXPECT_EQ(readAll(path), QByteArray("saved again\n"));
    QStringList expected = kept;
    // Both lists are sorted because the files were noted in a different order from the one the
    // folder lists them in.
    expected.sort();
    QStringList present = others();
    present.sort();
    EXPECT_EQ(present, expected);
}

TEST_F(AtomicFileTest, EveryTemporaryNameIsOneTheSweepKnows)
{
    // Covers both ends of the range. Small numbers have too few base-36 digits, 35 being the
    // single digit z, and for those name() gives nothing.
    for (quint64 random : {quint64(0), quint64(35), quint64(1) << 40, ~quint64(0), quint64(0x0123456789abcdef)}) {
        const std::optional<QByteArray> name = AtomicFileTemporary::name("notes.txt", random);
        // A caller has to be ready for no name; the checks below apply to the names that are made.
        if (!name)
            continue;
        EXPECT_TRUE(AtomicFileTemporary::isNameFor(*name, "notes.txt")) << name->constData();
        EXPECT_TRUE(AtomicFileTemporary::isName(*name)) << name->constData();
        // "notes.tx" is a beginning of the real name, so a comparison that stopped at the shorter
        // length would wrongly claim the file.
        EXPECT_FALSE(AtomicFileTemporary::isNameFor(*name, "notes.tx")) << name->constData();
    }
    // The largest 64-bit number takes 13 digits in base 36, so no tail is longer than this one.
    EXPECT_EQ(AtomicFileTemporary::name("notes.txt", ~quint64(0)), QByteArray(".notes.txt.3w5e11264sgsf"));
    EXPECT_EQ(AtomicFileTemporary::name("notes.txt", 35), std::nullopt) << "too short to tell from a person's name";

    // A long name's stem is cut without splitting a character, as the temporary name cuts it.
    const QByteArray longName = QString(150, QChar(0x00E9)).toUtf8();
    // The name is 150 characters of two bytes each, 300 bytes in all, which is more than common
    // file systems allow even before a tail is added.
    const std::optional<QByteArray> cut = AtomicFileTemporary::name(longName, ~quint64(0));
    ASSERT_TRUE(cut);
    // A dot, 200 bytes of stem, a dot and 13 digits make 215 bytes, within the usual limit of 255.
    // The 200 bytes hold exactly 100 of the two-byte characters.
    EXPECT_EQ(cut->size(), 1 + 200 + 1 + 13);
    // The check has to shorten the long name in the same way as name() does, or such a leftover
    // would never be recognised.
    EXPECT_TRUE(AtomicFileTemporary::isNameFor(*cut, longName));
}

TEST_F(AtomicFileTest, AFolderSweptWithoutATargetLosesEveryFilesLeftovers)
{
    using namespace std::chrono_literals;
    makeAged(folder + QStringLiteral("/.notes.txt.k2j4h5g6f7d8"), 2min);
    makeAged(folder + QStringLiteral("/.other.txt.k2j4h5g6f7d8"), 2min);
    // Hidden and with a tail, but the tail is letters alone, so it is taken for a person's file.
    makeAged(folder + QStringLiteral("/.env.production"), 2min);
    makeAged(folder + QStringLiteral("/.young.txt.k2j4h5g6f7d8"), 0s);

    // Without a target the first part of the name does not matter. The result is the number of
    // files removed: the two old ones, not the young one.
    EXPECT_EQ(AtomicFileTemporary::removeLeftovers(QFile::encodeName(folder)), 2);
    QStringList present = others();
    present.sort();
    EXPECT_EQ(present, (QStringList{QStringLiteral(".env.production"), QStringLiteral(".young.txt.k2j4h5g6f7d8")}));
}

TEST_F(AtomicFileTest, PiecesMadeWhileWritingReplaceTheFileOnlyWhenAllArrive)
{
    // Builds a maker of pieces with its own position: a call returns the next piece, an empty view
    // once they run out, and nullopt at index givingUpAt. The default of -1 is not reached, as the
    // position starts at 0. The pieces are moved into the closure, so the views stay valid as long
    // as the maker does.
    const auto piecesOf = [](std::vector<QByteArray> pieces, qsizetype givingUpAt = -1) {
        return [pieces = std::move(pieces), givingUpAt, at = qsizetype(0)]() mutable -> std::optional<QByteArrayView> {
            if (at == givingUpAt)
                return std::nullopt;
            return at < qsizetype(pieces.size()) ? QByteArrayView(pieces[size_t(at++)]) : QByteArrayView();
        };
    };
    // "first piece, " has 13 bytes and needs three writes of 5, 5 and 3, so the loop over short
    // writes is used for made pieces too.
    faults.mostPerWrite = 5;
    ASSERT_TRUE(AtomicFile::write(path, piecesOf({"first piece, ", "second piece\n"}), injected));
    EXPECT_EQ(readAll(path), QByteArray("first piece, second piece\n"));

    faults = Faults();
    // Gives up at index 1, when "never " has already been handed over, so there is a started
    // temporary file to discard.
    const auto givenUp = AtomicFile::write(path, piecesOf({"never ", "kept"}, 1), injected);
    ASSERT_FALSE(givenUp);
    EXPECT_EQ(givenUp.error().code, Code::abandoned);
    // The first write of this test succeeded, so its text is now what must be preserved.
    EXPECT_EQ(readAll(path), QByteArray("first piece, second piece\n"));
    EXPECT_EQ(others(), QStringList());

    faults = Faults();
    // Lets one write through and fails the second, so the disk gives out while the maker still has
    // pieces.
    faults.failingWrite = 1;
    faults.writeError = ENOSPC;
    const auto full = AtomicFile::write(path, piecesOf({"one ", "two ", "three"}), injected);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, Code::noSpace);
    EXPECT_EQ(readAll(path), QByteArray("first piece, second piece\n"));
    EXPECT_EQ(others(), QStringList());
}

TEST_F(AtomicFileTest, ThroughSymbolicLinksTheLastTargetIsReplacedAndTheLinksKept)
{
    // A mode that differs from the usual one for new files, to show below that it was carried over
    // through the links.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // A relative link to a link in another folder, which points back at the file.
    const QString other = pathFor(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::link(path, other + QStringLiteral("/second")));
    // The relative path counts from the folder that holds the link, not from the process's current
    // folder, so the chain has to be resolved step by step: first, then second, then the file.
    ASSERT_EQ(::symlink("../other/second", QFile::encodeName(folder + QStringLiteral("/first")).constData()), 0);

    // Renaming over the given path would replace the link itself, so the target must be found
    // first and the new file put in place there.
    ASSERT_TRUE(AtomicFile::write(folder + QStringLiteral("/first"), QByteArrayView("through links\n")));

    EXPECT_EQ(readAll(path), QByteArray("through links\n"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/first")).isSymLink());
    EXPECT_TRUE(QFileInfo(other + QStringLiteral("/second")).isSymLink());
    EXPECT_EQ(statusOf(path).st_mode & 07777, 0640u);
    // The link made by the test is the one thing beside the file; no temporary file was left in
    // this folder.
    EXPECT_EQ(others(), QStringList({QStringLiteral("first")}));
}

TEST_F(AtomicFileTest, ALoopOfLinksOrAFileThatIsNoRegularFileIsRefused)
{
    const QString loop = folder + QStringLiteral("/loop");
    // "loop" points to "round" and "round" back to "loop", so following them would not end.
    ASSERT_EQ(::symlink("round", QFile::encodeName(loop).constData()), 0);
    ASSERT_EQ(::symlink("loop", QFile::encodeName(folder + QStringLiteral("/round")).constData()), 0);
    const QString pipe = folder + QStringLiteral("/pipe");
    // Opening a pipe for writing normally waits for a reader, so the kind of file has to be found
    // out without such an open, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const std::pair<QString, Code> cases[] = {
        {loop, Code::symbolicLinkLoop},
        {folder, Code::notRegularFile},
        {pipe, Code::notRegularFile},
    };
    for (const auto &[target, code] : cases) {
        SCOPED_TRACE(target.toStdString());
        const auto written = AtomicFile::write(target, QByteArrayView("text"));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, code);
    }
    EXPECT_EQ(AtomicFile::write(loop, QByteArrayView("text")).error().message.toStdString(),
              "Its symbolic links lead round in a loop.");
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
    // Had the pipe been replaced through a rename, a regular file would stand here.
    EXPECT_FALSE(QFileInfo(pipe).isFile());
}

TEST_F(AtomicFileTest, PermissionsOfNewAndReplacedFiles)
{
    // The umask belongs to the whole process. It is fixed at 022 so that the mode of a new file is
    // known: 0666 without 022 gives 0644.
    const mode_t mask = ::umask(022);
    // An unusual mode that a new file would not get by itself, so finding it afterwards shows it
    // was copied from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);
    const QString fresh = folder + QStringLiteral("/fresh.txt");
    const QString secret = folder + QStringLiteral("/secret.txt");
    const AtomicFile::Options ownerOnly{.mode = 0600, .io = {}};

    // The results are gathered first and asserted after the umask is restored, since a failed
    // assertion would leave the test with the umask still changed. The chain stops at the first
    // write that fails.
    const bool allWritten = AtomicFile::write(path, QByteArrayView("kept mode")).has_value()
        && AtomicFile::write(fresh, QByteArrayView("new")).has_value()
        && AtomicFile::write(secret, QByteArrayView("new")).has_value()
        && AtomicFile::write(secret, QByteArrayView("private"), ownerOnly).has_value();
    ::umask(mask);

    ASSERT_TRUE(allWritten);
    EXPECT_EQ(statusOf(path).st_mode & 07777, 0604u);
    EXPECT_EQ(statusOf(fresh).st_mode & 07777, 0644u);
    // The file was first made as 0644 and then written with a mode of 0600: a mode that is asked
    // for wins over the one the old file had.
    EXPECT_EQ(statusOf(secret).st_mode & 07777, 0600u);
}

// Where a file that appears while a create-only write is under way is put.
QByteArray arrivingFile;

// Syncs as the system does, after another writer has made the target meanwhile.
int syncAfterAnotherWriterCreatedTheTarget(int fd)
{
    // Runs in place of the file's sync, when the new bytes are written but have not yet taken
    // their name. An earlier look for an existing target has found none, so just the final step
    // itself can notice this file.
    QFile other(QFile::decodeName(arrivingFile));
    if (other.open(QIODevice::WriteOnly))
        other.write("the other writer's bytes");
    other.close();
    return ::fdatasync(fd);
}

TEST_F(AtomicFileTest, ACreateOnlyWriteNeverReplacesAnythingEvenWhatAppearsMeanwhile)
{
    // A mode is given along with the refusal to replace, and the new file must have it from this
    // single write.
    AtomicFile::Options createOnly{.mode = 0600, .io = {}, .replaceExisting = false};
    const QString fresh = folder + QStringLiteral("/fresh.txt");
    ASSERT_TRUE(AtomicFile::write(fresh, QByteArrayView("new"), createOnly));
    EXPECT_EQ(readAll(fresh), "new");
    EXPECT_EQ(statusOf(fresh).st_mode & 07777, 0600u);

    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/folder")));
    // The link leads nowhere, so a test for existence that follows links would call the name free.
    // The link itself still occupies it.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(folder + QStringLiteral("/dangling")).constData()), 0);
    // A regular file, the file just made, a folder and a dangling link: whatever holds the name
    // counts as taken, with the same code for all four.
    for (const QString &taken : QStringList {path, fresh, folder + QStringLiteral("/folder"), folder + QStringLiteral("/dangling")}) {
        const auto written = AtomicFile::write(taken, QByteArrayView("replaced"), createOnly);
        ASSERT_FALSE(written) << taken.toStdString();
        EXPECT_EQ(written.error().code, Code::alreadyExists) << taken.toStdString();
    }
    EXPECT_EQ(readAll(path), "old bytes\n");
    // Writing through the dangling link would have made this file.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/nowhere")));

    const QString raced = folder + QStringLiteral("/raced.txt");
    arrivingFile = QFile::encodeName(raced);
    // Just the sync is exchanged, to bring in the other writer in the middle of the write.
    createOnly.io.fdatasync = syncAfterAnotherWriterCreatedTheTarget;
    const auto written = AtomicFile::write(raced, QByteArrayView("ours"), createOnly);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, Code::alreadyExists);
    EXPECT_EQ(readAll(raced), "the other writer's bytes");
    // The System filter is needed for the dangling link to be listed.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // notes.txt, fresh.txt, raced.txt and the dangling link; the folder is not counted as a file.
    // A temporary file left by one of the refused writes would make it five.
    EXPECT_EQ(left.size(), 4) << left.join(u' ').toStdString();
}

TEST_F(AtomicFileTest, TheNewFileKeepsTheOwnerAndGroupOfTheOld)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser may give a file to another user";
    const uid_t user = 4321;
    const gid_t group = 8765;
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user, group), 0);
    // Comes after chown, because changing the owner can clear the set-group-ID bit. The same order
    // matters when a new file is given the old one's owner and mode.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 02775), 0);

    ASSERT_TRUE(AtomicFile::write(path, QByteArrayView("owned")));

    const struct stat status = statusOf(path);
    EXPECT_EQ(status.st_uid, user);
    EXPECT_EQ(status.st_gid, group);
    // The mask of 07777 keeps the set-group-ID bit in the comparison, which 0777 would drop.
    EXPECT_EQ(status.st_mode & 07777, 02775u);
}

TEST_F(AtomicFileTest, AnOwnerThatCannotBeKeptIsLoggedAndTheSharedGroupKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as another user";
    // A file of a group two users share, saved by the one who does not own it: they may change
    // it, and give it their group, but not give it away. The test's private folders let them in.
    const uid_t user = 4321;
    const gid_t shared = 5555;
    // Both folders lie on the way to the file and are closed to other users. Mode 0711 lets the
    // second user pass through without listing them.
    const QStringList passages = {TestEnvironment::processRoot(), root()};
    for (const QString &passage : passages)
        ASSERT_EQ(::chmod(QFile::encodeName(passage).constData(), 0711), 0);
    // The second user has to make a temporary file here and rename it, and both need write
    // permission on the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    // The file belongs to user 0 and the shared group, so the second user may write it through the
    // group's permission but is not its owner.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, shared), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    // The process's own groups are read first so that they can be put back; the call with size 0
    // just returns how many there are.
    std::vector<gid_t> groups(size_t(::getgroups(0, nullptr)));
    ASSERT_EQ(::getgroups(int(groups.size()), groups.data()), int(groups.size()));

    WarningCounter warnings;
    // Groups for the whole process, the user for this thread's file work only (which also takes
    // the superuser's right to give files away).
    ASSERT_EQ(::setgroups(1, &shared), 0);
    ::setfsgid(user);
    ::setfsuid(user);
    // The single call made under the other identity. User, groups and folder modes are put back
    // before the first assertion, since leaving the test early would let the rest of the run go on
    // with them changed.
    const auto written = AtomicFile::write(path, QByteArrayView("by the other user"));
    ::setfsuid(0);
    ::setfsgid(0);
    ::setgroups(groups.size(), groups.data());
    for (const QString &passage : passages)
        ::chmod(QFile::encodeName(passage).constData(), 0700);

    ASSERT_TRUE(written) << written.error().message.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("by the other user"));
    const struct stat after = statusOf(path);
    // The new file belongs to whoever made it, as this user cannot give it away. Its group would
    // have been 4321 as well, but a member may hand a file to the shared group, so that part is
    // kept.
    EXPECT_EQ(after.st_uid, user);
    EXPECT_EQ(after.st_gid, shared);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    // Just the lost owner is worth a warning; group and mode were kept.
    EXPECT_EQ(warnings.count(), 1);
}

TEST_F(AtomicFileTest, AnAppendThatFailsIsTakenBackOut)
{
    const QByteArrayView frames[] = {"first;", "second;"};
    ASSERT_TRUE(AtomicFile::append(path, frames, injected));
    EXPECT_EQ(readAll(path), QByteArray("old bytes\nfirst;second;"));

    const std::pair<const char *, std::function<void()>> cases[] = {
        {"second frame fails after a short write",
         [] {
             // With 3 bytes to a write, "first;" takes two and "second;" gets "sec" in before the
             // fourth write fails, so 9 bytes have to be cut off again.
             faults.mostPerWrite = 3;
             faults.failingWrite = 3;
             faults.writeError = ENOSPC;
         }},
        {"sync fails", [] { faults.syncError = EIO; }},
    };
    for (const auto &[what, inject] : cases) {
        SCOPED_TRACE(what);
        faults = Faults();
        inject();
        ASSERT_FALSE(AtomicFile::append(path, frames, injected));
        // The bytes of the earlier append that succeeded stay; the file goes back to its length
        // before this call and no further.
        EXPECT_EQ(readAll(path), QByteArray("old bytes\nfirst;second;"));
    }

    // Appending does not create a file: a missing one is an error and stays missing.
    const QString missing = folder + QStringLiteral("/missing");
    const auto appended = AtomicFile::append(missing, frames);
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error().code, Code::noSuchFile);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
