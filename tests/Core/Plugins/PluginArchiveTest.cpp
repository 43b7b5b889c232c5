/*
 * Builds plugin ZIPs, good ones and ones broken in one chosen way, and checks what
 * PluginArchive::prepare makes of them. A test starts from goodPlugin(), adds or changes entries,
 * has writePackage() turn them into a file and, where the ZIP writer would not produce the damage,
 * edits the written bytes afterwards. Refusals mostly go through expectRefusal(), which checks the
 * exact message and also that neither a temporary folder nor a descriptor stays behind. The limits
 * are tested from both sides: the largest accepted value, then one more.
 */
#include "Core/Plugins/PluginArchive.h"
#include "Platform/AppPaths.h"
#include "support/IsolatedTest.h"
#include "support/PluginPackages.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using PackageEntry = PluginPackages::Entry;

// Names no script, so the plugin stands on the default main.js; the refusal for a package without
// that file relies on this. The unpacked manifest is compared with these bytes as they are.
const QByteArray goodManifest = R"({"id": "com.example.tool", "name": "Tool"})";

// The smallest plugin that prepares without an error: the folder itself, its manifest and its
// script. That makes three entries, which the tests for the entry count and the expanded size take
// into account by measuring the list instead of assuming its length.
QList<PackageEntry> goodPlugin(const QByteArray &folder = "Tool.halvenorplugin")
{
    return {{folder + "/", {}}, {folder + "/manifest.json", goodManifest}, {folder + "/main.js", "halvenor.log('hi');\n"}};
}

class PluginArchiveTest : public IsolatedTest {
protected:
    // Writes the entries with libzip's own writer, deflated, and returns the package's path.
    QString writePackage(const QList<PackageEntry> &entries, const QString &name = u"tool.halvenorplugin.zip"_qs) const
    {
        return PluginPackages::write(pathFor(name), entries);
    }

    // Rewrites a field of the central-directory record of `entryPath`: its CRC-32 (offset 16)
    // or its uncompressed size (offset 24).
    static void patchDirectory(const QString &package, const QByteArray &entryPath, int fieldOffset, quint32 value)
    {
        // Works on the finished file, since the writer fills in correct sizes and checksums by
        // itself. The edit changes four bytes in place, so the offsets stored elsewhere in the
        // archive stay right.
        QByteArray bytes = readTestFile(package);
        qsizetype at = 0;
        bool patched = false;
        while ((at = bytes.indexOf("PK\x01\x02", at)) >= 0) {
            // The name's length is a little-endian 16-bit number at offset 28, and the name itself
            // follows the 46 fixed bytes of the record.
            const quint16 nameLength = quint8(bytes[at + 28]) | quint16(quint8(bytes[at + 29]) << 8);
            if (bytes.mid(at + 46, nameLength) == entryPath) {
                // ZIP numbers are little-endian: 0x12345678 is written as 78 56 34 12.
                for (int byte = 0; byte < 4; ++byte)
                    bytes[at + fieldOffset + byte] = char((value >> (8 * byte)) & 0xFF);
                patched = true;
            }
            // Steps over the fixed part of this record, so that the next search cannot find the
            // same signature again.
            at += 46;
        }
        // Without a match the package would still be good, and a test expecting a refusal would
        // fail for a misleading reason. In this helper the assertion ends the helper, not the test
        // that called it.
        ASSERT_TRUE(patched) << entryPath.constData();
        writeTestFile(package, bytes);
    }

    QStringList leftovers() const
    {
        // Hidden and System widen the listing to dot files and broken links, so that remains of an
        // unusual kind are found as well.
        return QDir(AppPaths::temporary()).entryList({u"HalvenorPlugin-*"_qs}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    static qsizetype openDescriptors()
    {
        // Linux lists a process's open descriptors here. The iterator holds one of its own while
        // it counts; that one is in the count before and in the count after, so it cancels out.
        const std::filesystem::directory_iterator descriptors("/proc/self/fd");
        return std::distance(std::filesystem::begin(descriptors), std::filesystem::end(descriptors));
    }

    // Prepares the package and expects it refused with `message`, leaving nothing behind, not
    // even an open descriptor.
    void expectRefusal(const QString &package, const QString &message) const
    {
        const qsizetype descriptors = openDescriptors();
        const std::expected<PreparedPluginArchive, PluginArchiveError> prepared = PluginArchive::prepare(package);
        // Counted while the result is still alive: prepare() itself has to close what it opened,
        // and cannot leave that to the destructor of the error it returns.
        EXPECT_EQ(openDescriptors(), descriptors) << qPrintable(package);
        // Has to stop here on an unexpected success, because error() may not be read from a result
        // that holds a value.
        ASSERT_FALSE(prepared) << qPrintable(package);
        EXPECT_EQ(prepared.error().message(), message) << qPrintable(package);
        EXPECT_EQ(leftovers(), QStringList()) << qPrintable(package);
    }
};

TEST_F(PluginArchiveTest, aGoodPackageIsUnpackedUntilItsResultGoes)
{
    QList<PackageEntry> entries = goodPlugin();
    // No entries are listed for lib/ or lib/deep/, so unpacking has to create the parent folders
    // from the file's path.
    entries.append(PackageEntry{"Tool.halvenorplugin/lib/deep/util.js", "export {};\n"});
    // The capitals show that the file name's ending is compared without regard to case.
    const QString package = writePackage(entries, u"Tool.HALVENORPLUGIN.ZIP"_qs);
    QString root;
    {
        std::expected<PreparedPluginArchive, PluginArchiveError> prepared = PluginArchive::prepare(package);
        ASSERT_TRUE(prepared) << qPrintable(prepared.error().message());
        root = prepared->temporaryRoot();
        // The folder's name ends in an upper-case UUID: 8 digits, three groups of 4, then 12.
        EXPECT_TRUE(QFileInfo(root).fileName().contains(QRegularExpression(u"^HalvenorPlugin-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_qs)));
        EXPECT_EQ(prepared->bundlePath(), root + u"/Tool.halvenorplugin"_qs);
        EXPECT_EQ(readTestFile(prepared->bundlePath() + u"/manifest.json"_qs), goodManifest);
        EXPECT_EQ(readTestFile(prepared->bundlePath() + u"/lib/deep/util.js"_qs), "export {};\n");
        EXPECT_EQ(QFile::permissions(prepared->bundlePath() + u"/main.js"_qs) & QFile::ExeOwner, 0);
        // Moving hands over the duty to remove the folder. It must still exist right after the
        // move, and be gone once both objects have left the block, which also means that the
        // emptied one does no harm.
        const PreparedPluginArchive moved = std::move(*prepared);
        EXPECT_TRUE(QFileInfo(root).isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(PluginArchiveTest, theNameAndSizeAreCheckedFirst)
{
    // The contents are good, so the name alone causes this refusal. The missing file below gets
    // the same message, which shows that the name is judged before the file is looked at.
    expectRefusal(writePackage(goodPlugin(), u"tool.zip"_qs), u"Choose a file whose name ends in .halvenorplugin.zip."_qs);
    expectRefusal(pathFor(u"missing.zip"_qs), u"Choose a file whose name ends in .halvenorplugin.zip."_qs);
    const QString tooLarge = u"A plugin may contain at most 20 MB when expanded."_qs;
    // Zero bytes are refused by the size check too, with the same message as a file that is too
    // large.
    expectRefusal(writeTestFile(pathFor(u"empty.halvenorplugin.zip"_qs), {}), tooLarge);
    const QString huge = writeTestFile(pathFor(u"huge.halvenorplugin.zip"_qs), {});
    // Extending the empty file with truncate gives it the size without writing the data. One byte
    // over the limit fails the size check; exactly at the limit it passes, and the file, being all
    // zeros, then fails as an archive.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), PluginArchive::largestPackage + 1), 0);
    expectRefusal(huge, tooLarge);
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), PluginArchive::largestPackage), 0);
    expectRefusal(huge, u"The plugin ZIP could not be read."_qs);
}

TEST_F(PluginArchiveTest, aFileThatIsNoWholeArchiveIsUnreadable)
{
    const QString unreadable = u"The plugin ZIP could not be read."_qs;
    expectRefusal(writeTestFile(pathFor(u"text.halvenorplugin.zip"_qs), "just some text\n"), unreadable);
    const QString package = writePackage(goodPlugin());
    const QByteArray bytes = readTestFile(package);
    // An end-of-directory record without a comment takes 22 bytes, so cutting 30 removes it
    // together with the tail of the directory.
    expectRefusal(writeTestFile(pathFor(u"cut.halvenorplugin.zip"_qs), bytes.left(bytes.size() - 30)), unreadable);
    QDir().mkpath(pathFor(u"folder.halvenorplugin.zip"_qs));
    expectRefusal(pathFor(u"folder.halvenorplugin.zip"_qs), unreadable);
}

TEST_F(PluginArchiveTest, unsafePathsAndLinksAreRefusedBeforeAnythingIsWritten)
{
    // The stored path and the path the message must show. They are equal throughout: the message
    // quotes the path as stored, without resolving dots or doubled slashes.
    const std::pair<QByteArray, QByteArray> unsafe[] = {
        {"../evil.js", "../evil.js"},
        {"Tool.halvenorplugin/../../evil.js", "Tool.halvenorplugin/../../evil.js"},
        {"/etc/evil", "/etc/evil"},
        {"Tool.halvenorplugin\\evil.js", "Tool.halvenorplugin\\evil.js"},
        {"Tool.halvenorplugin//evil.js", "Tool.halvenorplugin//evil.js"},
        {"Tool.halvenorplugin/./evil.js", "Tool.halvenorplugin/./evil.js"},
    };
    for (const auto &[path, named] : unsafe) {
        // A good plugin surrounds the one bad entry, so nothing else can cause the refusal.
        QList<PackageEntry> entries = goodPlugin();
        entries.append(PackageEntry{path, "x"});
        expectRefusal(writePackage(entries), u"The plugin ZIP contains an unsafe path: "_qs + QString::fromUtf8(named));
    }
    QList<PackageEntry> linked = goodPlugin();
    // The mode marks the entry as a link and its bytes are the link's target. The path is unsafe
    // as well, yet the message must be the one about links, so that check has to come first.
    linked.append(PackageEntry{"../outside", "/etc/passwd", S_IFLNK | 0777});
    expectRefusal(writePackage(linked), u"Plugin ZIPs cannot contain symbolic links: ../outside"_qs);
    EXPECT_FALSE(QFileInfo::exists(pathFor(u"outside"_qs)));
}

TEST_F(PluginArchiveTest, theLayoutMustBeOnePluginFolder)
{
    const QString invalidLayout = u"The ZIP must contain exactly one top-level .halvenorplugin folder."_qs;
    QList<PackageEntry> stray = goodPlugin();
    // One file beside the folder is enough to refuse the package, and so is the extra folder in
    // the next case.
    stray.append(PackageEntry{"README", "read me"});
    expectRefusal(writePackage(stray), invalidLayout);
    QList<PackageEntry> metadata = goodPlugin();
    metadata.append(PackageEntry{"__MACOSX/", {}});
    expectRefusal(writePackage(metadata), invalidLayout);
    expectRefusal(writePackage(goodPlugin("Tool")), invalidLayout);
    // Here the name is right but belongs to a file, not to a folder.
    expectRefusal(writePackage({{"Tool.halvenorplugin", goodManifest}}), invalidLayout);
    // The 22 bytes of an end-of-directory record with no entries.
    expectRefusal(writeTestFile(pathFor(u"none.halvenorplugin.zip"_qs), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')), invalidLayout);
    // The folder's ending may differ in case, as the package's own may.
    EXPECT_TRUE(PluginArchive::prepare(writePackage(goodPlugin("Tool.HalvenorPlugin"))));
}

TEST_F(PluginArchiveTest, aFolderThatIsNoPluginFailsWithTheLoadError)
{
    // The layout is right in both packages; what fails is the plugin inside. expectRefusal() still
    // wants the temporary folder gone.
    expectRefusal(writePackage({{"Tool.halvenorplugin/main.js", "1;"}}), u"“Tool.halvenorplugin” has no readable manifest.json."_qs);
    expectRefusal(writePackage({{"Tool.halvenorplugin/manifest.json", goodManifest}}),
                  u"The script “main.js” named by manifest.json is missing."_qs);
}

TEST_F(PluginArchiveTest, theEntryCountStopsAtOneThousand)
{
    QList<PackageEntry> entries = goodPlugin();
    // The list's growing size gives distinct names, from f3 for the first filler up to mostEntries
    // - 1 for the last.
    while (entries.size() < PluginArchive::mostEntries)
        entries.append(PackageEntry{"Tool.halvenorplugin/f" + QByteArray::number(entries.size()), "x"});
    EXPECT_TRUE(PluginArchive::prepare(writePackage(entries)));
    entries.append(PackageEntry{"Tool.halvenorplugin/one-more", "x"});
    expectRefusal(writePackage(entries), u"A plugin ZIP may contain at most 1,000 entries."_qs);
}

TEST_F(PluginArchiveTest, theExpandedSizeStopsAtTwentyMegabytes)
{
    QList<PackageEntry> entries = goodPlugin();
    qint64 used = 0;
    for (const PackageEntry &entry : entries)
        used += entry.bytes.size();
    // Fills up to exactly the limit, counting the manifest and the script. A run of one letter
    // deflates to very little, so the expanded size is what reaches a limit here, not the size of
    // the package.
    entries.append(PackageEntry{"Tool.halvenorplugin/fill.bin", QByteArray(PluginArchive::largestExpanded - used, 'z')});
    EXPECT_TRUE(PluginArchive::prepare(writePackage(entries)));
    entries.last().bytes.append('z');
    expectRefusal(writePackage(entries), u"A plugin may contain at most 20 MB when expanded."_qs);
}

TEST_F(PluginArchiveTest, aDamagedOrLyingEntryFailsTheUnpacking)
{
    QList<PackageEntry> entries = goodPlugin();
    entries.append(PackageEntry{"Tool.halvenorplugin/data.bin", QByteArray(10 * 1024 * 1024, 'a')});
    const QString damaged = writePackage(entries);
    // The data of main.js is intact, but its checksum no longer matches. The expected text is
    // libzip's own.
    patchDirectory(damaged, "Tool.halvenorplugin/main.js", 16, 0x12345678);
    expectRefusal(damaged, u"CRC error"_qs);

    const QString lying = writePackage(entries);
    // The directory now claims 100 bytes for an entry that expands to 10,485,760. A package must
    // not get past the size limit by declaring less than it holds.
    patchDirectory(lying, "Tool.halvenorplugin/data.bin", 24, 100);
    expectRefusal(lying, u"The plugin ZIP could not be read."_qs);

    // The writer refuses a repeated name: the second is renamed in the written bytes.
    QList<PackageEntry> twice = goodPlugin();
    twice.append(PackageEntry{"Tool.halvenorplugin/main.jZ", "again"});
    const QString repeatedPackage = writePackage(twice);
    QByteArray bytes = readTestFile(repeatedPackage);
    // The name stands in the entry's local header and again in the directory, so the loop changes
    // each occurrence. Index 6 is the Z of main.jZ, and the length stays the same, which keeps the
    // stored offsets valid.
    for (qsizetype at = 0; (at = bytes.indexOf("main.jZ", at)) >= 0; ++at)
        bytes[at + 6] = 's';
    writeTestFile(repeatedPackage, bytes);
    const std::expected<PreparedPluginArchive, PluginArchiveError> repeated = PluginArchive::prepare(repeatedPackage);
    ASSERT_FALSE(repeated);
    // Checks the kind and leaves the wording open, which is why expectRefusal() is not used.
    EXPECT_EQ(repeated.error().kind, PluginArchiveError::Kind::fileSystem) << qPrintable(repeated.error().message());
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(PluginArchiveTest, aNulInAStoredNameIsAnUnsafePath)
{
    QList<PackageEntry> entries = goodPlugin();
    entries.append(PackageEntry{"Tool.halvenorplugin/xZy.js", "1;"});
    const QString package = writePackage(entries);
    QByteArray bytes = readTestFile(package);
    // Swaps the Z for a NUL wherever the name is stored, again without changing its length.
    for (qsizetype at = 0; (at = bytes.indexOf("xZy.js", at)) >= 0; ++at)
        bytes[at + 1] = '\0';
    writeTestFile(package, bytes);
    // The message must hold the whole name, NUL included. Read only up to the NUL, the entry would
    // pass as the harmless Tool.halvenorplugin/x.
    expectRefusal(package, u"The plugin ZIP contains an unsafe path: Tool.halvenorplugin/x"_qs + QChar(0) + u"y.js"_qs);
}

} // namespace
