/*
 * Drives the workspace reader and writer through real files in a folder tree set up for each test.
 * Reading tests put bytes on disk and compare the folders, name and exclusions that come back, or
 * the words of the error. Writing tests compare the produced text in full, so key order and layout
 * count as results too. With no existing file, `data` builds a new document; given a path, it
 * takes that document over and replaces its folders.
 */
#include "Core/Folders/WorkspaceFileFormat.h"

#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class WorkspaceFileFormatTest : public IsolatedTest {
protected:
    // The base set-up comes first, before the paths here are asked for. The folders made below are
    // the ones the test files may name with success; a name such as "missing" has to stay absent
    // from the list.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        w = pathFor(QStringLiteral("w"));
        for (const QString &folder : QStringList{w + QStringLiteral("/app"), w + QStringLiteral("/lib"),
                                                            home() + QStringLiteral("/proj"), pathFor(QStringLiteral("shared code")),
                                                 pathFor(QStringLiteral("elsewhere/abs"))})
            ASSERT_TRUE(QDir().mkpath(folder));
        // A second way to reach lib, so that a test can show that a folder named through a link is
        // the same folder.
        ASSERT_TRUE(QFile::link(w + QStringLiteral("/lib"), w + QStringLiteral("/linked")));
        write(w + QStringLiteral("/plain.txt"), "not a folder");
    }

    // A failed assertion returns from this helper alone and the calling test carries on, though it
    // is still marked as failed. Comparing the count with the size also catches a short write.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The file goes directly into w, so a relative path such as "app" in it means w/app. The name
    // matters only to tests that check the workspace name derived from it.
    std::expected<OpenedVSCodeWorkspace, WorkspaceFileError> read(const QByteArray &bytes, const QString &name = QStringLiteral("project.code-workspace"))
    {
        const QString path = w + u'/' + name;
        write(path, bytes);
        return WorkspaceFileFormat::read(QUrl::fromLocalFile(path));
    }

    // No name and an empty name are different values here: an entry without "name" compares equal
    // to nullopt, while one with "name": "" compares equal to an engaged, empty string.
    WorkspaceFolder folder(const QString &path, std::optional<QString> name = std::nullopt) const
    {
        return WorkspaceFolder{QUrl::fromLocalFile(path), std::move(name)};
    }

    QString w;
};

TEST_F(WorkspaceFileFormatTest, ReadsAHandWrittenFileTakingTheFoldersThatExist)
{
    // `arg` fills in the lowest-numbered marker wherever it occurs, so each %1 becomes the root.
    // The %20 in the file URL would count as marker 20, and survives only because %1 is lower.
    const QByteArray text = QStringLiteral(R"(// Kept beside the project.
{
  /* in order */
  "folders": [
    { "path": "app", "name": "App", "extra": [1, 2] },
    { path: 'lib', },
    { "path": "~/proj", "name": "" },
    { "path": "%1/elsewhere/abs/" },
    { "path": "", "uri": "file://%1/shared%20code" },
    { "uri": "https://example.com/x" },
    { "uri": "file://elsewhere.example/srv" },
    { "path": "missing" },
    { "path": "plain.txt" },
    { "path": "./app/../app" },
    { "path": "%1/w/linked" },
    { "name": "nothing to open" },
    { "path": null, "uri": null, "name": null },
  ],
  "settings": {
    "files.exclude": { "**/b": true, "**/a": true, "x": { "when": "y" }, "z": false, "n": null },
    "search.exclude": { "dist": true },
    "editor.tabSize": 4,
  },
  "launch": { "configurations": [] },
}
)").arg(root()).toUtf8();
    const auto opened = read(text);
    ASSERT_TRUE(opened.has_value()) << opened.error().message.toStdString();
    EXPECT_EQ(opened->name, QStringLiteral("project"));
    // The order is that of first appearance. "./app/../app" cleans up to app and "linked" leads to
    // lib, so both drop out as repeats. An empty "path" gives way to the entry's "uri". Web
    // addresses, file URLs on another host, missing folders, plain files and entries with nothing
    // to open are passed over without an error.
    EXPECT_EQ(opened->folders, (QList<WorkspaceFolder>{folder(w + QStringLiteral("/app"), QStringLiteral("App")),
                                                       folder(w + QStringLiteral("/lib")),
                                                       folder(home() + QStringLiteral("/proj"), QString()),
                                                       folder(pathFor(QStringLiteral("elsewhere/abs"))),
                                                       folder(pathFor(QStringLiteral("shared code")))}));
    EXPECT_EQ(opened->fileExclusions, (QStringList{QStringLiteral("**/a"), QStringLiteral("**/b")}));
    EXPECT_EQ(opened->searchExclusions, QStringList{QStringLiteral("dist")});
}

TEST_F(WorkspaceFileFormatTest, RefusesFilesOfTheWrongShapeAndSaysWhy)
{
    // A wrong type is an error even where a missing value would be accepted, as with "name" and
    // "settings". The last row lacks a comma between two entries; the position counts from 1 and
    // points at the second entry's brace, where the comma was expected.
    const struct {
        const char *text;
        const char *says;
    } cases[] = {
        {"{}", "has no “folders”"},
        {"{\"folders\": null}", "has no “folders”"},
        {"{\"folders\": {}}", "“folders” isn’t of the right kind"},
        {"{\"folders\": [\"app\"]}", "folder entry isn’t of the right kind"},
        {"{\"folders\": [{\"path\": 1}]}", "“path” isn’t of the right kind"},
        {"{\"folders\": [{\"path\": \"app\", \"name\": false}]}", "“name” isn’t of the right kind"},
        {"{\"folders\": [], \"settings\": []}", "“settings” isn’t of the right kind"},
        {"{\"folders\": [], \"settings\": {\"search.exclude\": 1}}", "“search.exclude” isn’t of the right kind"},
        {"[{\"path\": \"app\"}]", "doesn’t hold an object"},
        {"{\"folders\": [\n  {\"path\": \"app\"}\n  {\"path\": \"lib\"}\n]}", "line 3, column 3"},
    };
    for (const auto &testCase : cases) {
        const auto opened = read(testCase.text);
        // Has to stop the test on failure, because the next line asks for an error that a
        // successful result doesn't hold.
        ASSERT_FALSE(opened.has_value()) << testCase.text;
        EXPECT_TRUE(opened.error().message.contains(QString::fromUtf8(testCase.says))) << opened.error().message.toStdString();
    }
    const auto missing = WorkspaceFileFormat::read(QUrl::fromLocalFile(w + QStringLiteral("/none.code-workspace")));
    EXPECT_FALSE(missing.has_value());
    // A huge file is refused before it is read (sparse here, so the test writes nothing).
    QFile huge(w + QStringLiteral("/huge.code-workspace"));
    // One byte over the limit: 64 × 1024 × 1024 is 67,108,864, and the file is given 67,108,865.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(64 * 1024 * 1024 + 1));
    const auto tooLarge = WorkspaceFileFormat::read(QUrl::fromLocalFile(huge.fileName()));
    ASSERT_FALSE(tooLarge.has_value());
    EXPECT_EQ(tooLarge.error().message, QStringLiteral("The workspace file is larger than 64 MB."));
}

// A list whose folders are all missing still opens, as an empty workspace. The name loses just the
// known ending, so "my.project.code-workspace" gives "my.project" and keeps its inner dot.
TEST_F(WorkspaceFileFormatTest, NullsCountAsAbsentAndAnEmptyListReadsAsNoFolders)
{
    for (const char *text : {"{\"folders\": [], \"settings\": null,}", "{\"folders\": [{\"path\": \"missing\"}]}",
                             "{\"folders\": [], \"settings\": {\"files.exclude\": null}}"}) {
        const auto opened = read(text, QStringLiteral("my.project.code-workspace"));
        ASSERT_TRUE(opened.has_value()) << text;
        EXPECT_TRUE(opened->folders.isEmpty());
        EXPECT_EQ(opened->name, QStringLiteral("my.project"));
    }
}

TEST_F(WorkspaceFileFormatTest, WritesNewFilesWithRelativePathsAndTheExclusions)
{
    // The patterns are given out of order to show that a new file sorts them. The empty name of
    // lib must leave no "name" key behind.
    const WorkspaceFileFormat::Contents contents{
        {folder(w + QStringLiteral("/app"), QStringLiteral("App")), folder(w + QStringLiteral("/lib"), QString())},
        {QStringLiteral("out"), QStringLiteral("**/a/b")},
        {}};
    const auto inW = WorkspaceFileFormat::data(contents, w, std::nullopt);
    ASSERT_TRUE(inW.has_value());
    EXPECT_EQ(inW->toStdString(), R"({
  "folders" : [
    {
      "name" : "App",
      "path" : "app"
    },
    {
      "path" : "lib"
    }
  ],
  "settings" : {
    "files.exclude" : {
      "**/a/b" : true,
      "out" : true
    }
  }
}
)");
    // Here the file's folder is itself a workspace folder, which is written as "." and never as an
    // empty path. Without exclusions there is no "settings" key at all.
    const auto inApp = WorkspaceFileFormat::data({{folder(w + QStringLiteral("/app")), folder(w + QStringLiteral("/lib"))}, {}, {}},
                                                 w + QStringLiteral("/app"), std::nullopt);
    ASSERT_TRUE(inApp.has_value());
    EXPECT_EQ(inApp->toStdString(), "{\n  \"folders\" : [\n    {\n      \"path\" : \".\"\n    },\n"
                                    "    {\n      \"path\" : \"../lib\"\n    }\n  ]\n}\n");
}

TEST_F(WorkspaceFileFormatTest, RelativePathsNeverComeOutAbsolute)
{
    // Both sides are cleaned before they are compared, so "/w/" equals "/w" and "/w/./a/../b"
    // counts as "/w/b". From "/w/z" to "/x/y" nothing is shared: two steps up, then down, gives
    // "../../x/y". Case matters, so "/W" lies outside "/w".
    const struct {
        const char *folder;
        const char *base;
        const char *path;
    } cases[] = {
        {"/w", "/w", "."},          {"/w/app", "/w", "app"},     {"/w/app/x", "/w/", "app/x"},
        {"/", "/w", ".."},          {"/x/y", "/w/z", "../../x/y"}, {"/W/app", "/w", "../W/app"},
        {"/w/./a/../b", "/w", "b"}, {"/w", "/w/a/b", "../.."},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(WorkspaceFileFormat::relativePath(QString::fromUtf8(testCase.folder), QString::fromUtf8(testCase.base)),
                  QString::fromUtf8(testCase.path))
            << testCase.folder << " in " << testCase.base;
}

TEST_F(WorkspaceFileFormatTest, RewritingKeepsEveryOtherKeyInItsPlaceAndEveryNumberAsWritten)
{
    const QString path = w + QStringLiteral("/kept.code-workspace");
    write(path, R"(// comments go, data stay
{
  "launch": { "version": "0.2.0", "configurations": [], },
  "folders": [ { "path": "app", "uri": "file:///old", "name": "Old" } ],
  "settings": { "files.exclude": { "x": true }, "editor.rulers": [80, 120], "big": 12345678901234567890, "fine": 1.50, 'z/z': 0x1F },
  extensions: { recommendations: ['a.b'] },
}
)");
    // The exclusion passed here must not show up in the result: when a file is taken over, its own
    // settings stand. The old folder entry goes as a whole, with its "uri" and "name".
    const auto bytes = WorkspaceFileFormat::data({{folder(w + QStringLiteral("/lib"))}, {QStringLiteral("ignored")}, {}}, w, path);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message.toStdString();
    // Keys stay in file order, "version" before "configurations", where a new file would sort
    // them. The large number has more digits than a double can hold, and 1.50 would lose its zero
    // if it were converted. JSON has no hexadecimal form, so 0x1F is written as 31.
    EXPECT_EQ(bytes->toStdString(), R"({
  "launch" : {
    "version" : "0.2.0",
    "configurations" : [

    ]
  },
  "folders" : [
    {
      "path" : "lib"
    }
  ],
  "settings" : {
    "files.exclude" : {
      "x" : true
    },
    "editor.rulers" : [
      80,
      120
    ],
    "big" : 12345678901234567890,
    "fine" : 1.50,
    "z/z" : 31
  },
  "extensions" : {
    "recommendations" : [
      "a.b"
    ]
  }
}
)");
}

TEST_F(WorkspaceFileFormatTest, RefusesToRewriteWhatItCannotKeepFaithfully)
{
    // The reader's lenient syntax allows Infinity and NaN, but the output can't express them. The
    // error gives the way to the value, with array positions counted from 0. In the last row the
    // stray comma is the 14th character.
    const struct {
        const char *text;
        const char *says;
    } cases[] = {
        {"{\"folders\": [], \"settings\": {\"zoom\": Infinity}}", "The value at “settings › zoom” is Infinity, which JSON can’t hold."},
        {"{\"folders\": [], \"x\": [NaN]}", "The value at “x › 0” is NaN"},
        {"[1, 2]", "doesn’t hold an object"},
        {"{\"folders\": [,]}", "line 1, column 14"},
    };
    for (const auto &testCase : cases) {
        const QString path = w + QStringLiteral("/odd.code-workspace");
        write(path, testCase.text);
        const auto bytes = WorkspaceFileFormat::data({{folder(w + QStringLiteral("/app"))}, {}, {}}, w, path);
        ASSERT_FALSE(bytes.has_value()) << testCase.text;
        EXPECT_TRUE(bytes.error().message.contains(QString::fromUtf8(testCase.says))) << bytes.error().message.toStdString();
    }
}

} // namespace
