/*
 * Checks how a folder on disk becomes a sorted list of FileTreeEntry rows. The tests create real
 * files, folders and links below the isolated test folder, call FileTreeEntry::rows and compare
 * the names in order. Kinds are settled in two stages: rows leaves a file unknown when its kind is
 * undecided, and resolvingUnknownKinds later reads its bytes. The natural name order is also
 * tested by itself.
 */
#include "Core/Folders/FileTreeEntry.h"
#include "Core/Folders/NaturalNameOrder.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileTreeEntryTest : public IsolatedTest {
protected:
    // Creates missing parents too, and returns the full path. It uses EXPECT because the ASSERT
    // macros of GoogleTest need a function returning void.
    QString folder(const QString &name)
    {
        EXPECT_TRUE(QDir().mkpath(pathFor(name)));
        return pathFor(name);
    }

    void write(const QString &path, const QByteArray &bytes)
    {
        writeTestFile(path, bytes);
    }

    // A trailing slash marks folders, so one string list checks order and folder status together.
    static QStringList names(const QList<FileTreeEntry> &entries)
    {
        QStringList listed;
        for (const FileTreeEntry &entry : entries)
            listed << entry.name() + (entry.isDirectory ? QStringLiteral("/") : QString());
        return listed;
    }
};

TEST(NaturalNameOrderTest, OrdersLikeAFileManager)
{
    // Digit runs compare by value, so file2 comes before file10 and leading zeros do not count: x9
    // equals x009. Case is ignored. The last row has numbers of 20 and 21 digits, beyond what a
    // 64-bit integer holds, and they must still compare correctly.
    const struct {
        const char *a;
        const char *b;
        int order;
    } rows[] = {
        {"file2.txt", "file10.txt", -1}, {"a.txt", "B.md", -1}, {"B.md", "a.txt", 1},
        {"README", "readme", 0},         {"x9", "x009", 0},     {"x9", "x010", -1},
        {"v1.2.10", "v1.2.9", 1},        {"abc", "abcd", -1},   {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const auto &row : rows) {
        const int order = NaturalNameOrder::compare(QString::fromUtf8(row.a), QString::fromUtf8(row.b));
        // Reduces the result to -1, 0 or 1, so only its sign matters and not its size.
        EXPECT_EQ((order > 0) - (order < 0), row.order) << row.a << " vs " << row.b;
    }
}

TEST_F(FileTreeEntryTest, ListsFoldersFirstThenNamesInOrderWithoutHiddenNames)
{
    const QString root = folder(QStringLiteral("tree"));
    for (const char *name : {"b", ".git", ".svn", ".hg", "Zeta"})
        folder(QStringLiteral("tree/") + QString::fromUtf8(name));
    for (const char *name : {"a.txt", "B.md", "file10.txt", "file2.txt", ".DS_Store", ".GIT", ".gitignore", ".env"})
        write(root + QLatin1Char('/') + QString::fromUtf8(name), "x");

    const QList<FileTreeEntry> rows = FileTreeEntry::rows(QUrl::fromLocalFile(root), {});

    // The folders .git, .svn and .hg and the file .DS_Store are left out, but a leading dot alone
    // hides nothing: .env and .gitignore stay. So does the file .GIT, in capitals.
    EXPECT_EQ(names(rows), (QStringList{"b/", "Zeta/", ".env", ".GIT", ".gitignore", "a.txt", "B.md", "file2.txt", "file10.txt"}));
}

TEST_F(FileTreeEntryTest, TheFilterIsNeverAskedAboutHiddenNamesAndDropsWhatItRefuses)
{
    const QString root = folder(QStringLiteral("tree"));
    folder(QStringLiteral("tree/.git"));
    write(root + QStringLiteral("/keep.txt"), "x");
    write(root + QStringLiteral("/drop.txt"), "x");
    QStringList asked;

    const QList<FileTreeEntry> rows = FileTreeEntry::rows(QUrl::fromLocalFile(root), [&asked](const QUrl &url) {
        asked << url.fileName();
        return url.fileName() != QLatin1String("drop.txt");
    });

    EXPECT_EQ(names(rows), QStringList{"keep.txt"});
    // The order in which the filter is asked is left open, so the names are sorted before
    // comparing.
    asked.sort();
    // Each visible file is asked about once, the refused one included, and .git does not appear.
    EXPECT_EQ(asked, (QStringList{"drop.txt", "keep.txt"}));
}

TEST_F(FileTreeEntryTest, LinksListUnderTheLinkAndCountAsWhatTheyPointTo)
{
    const QString real = folder(QStringLiteral("real"));
    folder(QStringLiteral("real/inner"));
    write(real + QStringLiteral("/notes.md"), "x");
    // The folder listed below is itself reached through this link.
    ASSERT_TRUE(QFile::link(real, pathFor("link")));
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/inner"), real + QStringLiteral("/folder-link")));
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/notes.md"), real + QStringLiteral("/file-link.md")));
    // The target does not exist. The link must still be listed, among the files.
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/nowhere"), real + QStringLiteral("/broken")));

    const QList<FileTreeEntry> rows = FileTreeEntry::rows(QUrl::fromLocalFile(pathFor("link")), {});

    EXPECT_EQ(names(rows), (QStringList{"folder-link/", "inner/", "broken", "file-link.md", "notes.md"}));
    // The URLs keep the path through the link and are not rewritten to the real folder, so they
    // stay below the folder that was asked for.
    for (const FileTreeEntry &entry : rows)
        EXPECT_TRUE(entry.url.toLocalFile().startsWith(pathFor("link") + QLatin1Char('/'))) << entry.url.toString().toStdString();
    // Row 2 is "broken", with no target to take a kind from. Row 3 is "file-link.md".
    EXPECT_EQ(rows[2].kind, FileKind::unknown);
    EXPECT_EQ(rows[3].kind, FileKind::text);
}

TEST_F(FileTreeEntryTest, AFolderThatCannotBeListedIsEmpty)
{
    // A missing folder and a plain file both give an empty list instead of an error.
    EXPECT_TRUE(FileTreeEntry::rows(QUrl::fromLocalFile(pathFor("missing")), {}).isEmpty());
    write(pathFor("plain.txt"), "x");
    EXPECT_TRUE(FileTreeEntry::contents(QUrl::fromLocalFile(pathFor("plain.txt"))).isEmpty());
}

TEST_F(FileTreeEntryTest, UndecidedKindsAreSettledFromTheFirstBytesInOrder)
{
    const QString root = folder(QStringLiteral("kinds"));
    // The zero byte sits at offset 1024, after 1024 letters, and the file must still count as
    // text.
    QByteArray lateZero(1024, 'a');
    lateZero.append('\0');
    // The names start with a to e so that the sorted listing matches this table index by index.
    // Byte arrays with zeros inside get an explicit length, as a plain literal would end at the
    // first zero. The UTF-16 row has zeros too, but its leading byte order mark makes it text.
    const struct {
        const char *name;
        QByteArray bytes;
        FileKind::Kind kind;
    } rows[] = {
        {"a-empty", QByteArray(), FileKind::text},
        {"b-plain", "hello\n", FileKind::text},
        {"c-zero", QByteArray("ab\0cd", 5), FileKind::binary},
        {"d-utf16", QByteArray("\xff\xfeh\0i\0", 6), FileKind::text},
        {"e-late-zero", lateZero, FileKind::text},
    };
    for (const auto &row : rows)
        write(root + QLatin1Char('/') + QString::fromUtf8(row.name), row.bytes);
    // Sorts last, at index 5. The mode is cleared only after writing, since the file could not be
    // opened for writing afterwards.
    write(root + QStringLiteral("/f-unreadable"), QByteArray("a\0b", 3));
    ::chmod(QFile::encodeName(root + QStringLiteral("/f-unreadable")).constData(), 0);

    const QList<FileTreeEntry> listed = FileTreeEntry::rows(QUrl::fromLocalFile(root), {});
    ASSERT_EQ(listed.size(), 6);
    // Listing alone decides none of these names, so the kinds below come from
    // resolvingUnknownKinds.
    for (const FileTreeEntry &entry : listed)
        EXPECT_EQ(entry.kind, FileKind::unknown) << entry.name().toStdString();

    const QList<FileTreeEntry> settled = FileTreeEntry::resolvingUnknownKinds(listed);

    ASSERT_EQ(settled.size(), listed.size());
    // Stops before index 5, the unreadable file, whose result depends on the user running the
    // test.
    for (qsizetype index = 0; index < 5; ++index) {
        EXPECT_EQ(settled[index].url, listed[index].url);
        EXPECT_EQ(settled[index].kind, rows[index].kind) << rows[index].name;
    }
    // Root reads every file; anyone else finds it unreadable, which counts as text.
    if (::geteuid() != 0) {
        EXPECT_EQ(settled[5].kind, FileKind::text);
    }
    // Settling leaves nothing open, not even the file that could not be read, so asking again
    // would find no more work.
    EXPECT_FALSE(FileTreeEntry::hasUnknownKinds(settled));
}

} // namespace
