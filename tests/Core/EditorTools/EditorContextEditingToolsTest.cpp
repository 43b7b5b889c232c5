/*
 * Runs the editing tools an agent can call: replacing and inserting lines, opening files and
 * switching tabs. Each call goes by tool name and JSON arguments through the fixture's `answer` or
 * `failure`, and the tests then look at the buffer, the disk, the undo stack and the workspace.
 * Edits stay in the buffer as one undo step, and a refused call leaves the buffer and its undo
 * stack as they were. `proposedPatch` takes the same names and arguments but only returns a diff.
 * Opening must also never raise an alert, because that would leave the agent waiting for a person.
 */
#include "EditorToolsFixture.h"

#include "Core/Diff/UnifiedDiff.h"
#include "Core/Documents/DocumentOrigin.h"
#include "Core/EditorTools/EditorEditingTools.h"
#include "Core/EditorTools/EditorTabs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using EditorContextTools::Failure;

class EditorContextEditingToolsTest : public EditorToolsFixture {};

// Four lines of text, but the tools count five: the final break opens an empty last line.
const QString abcd = QStringLiteral("a\nb\nc\nd\n");

TEST_F(EditorContextEditingToolsTest, EditsLinesAsOneNamedUndoStepInTheBufferOnly)
{
    const struct {
        const char *what;
        QString before;
        QString tool;
        QJsonObject arguments;
        QString after;
        QJsonObject figures; // the answer without its "tab"
    } rows[] = {
        {"replace 2-3 with x", abcd, "replace_lines", {{"start_line", 2}, {"end_line", 3}, {"text", "x"}}, "a\nx\nd\n",
         {{"replaced_lines", 2}, {"total_lines", 4}}},
        {"replace 2-3 with nothing", abcd, "replace_lines", {{"start_line", 2}, {"end_line", 3}, {"text", ""}}, "a\nd\n",
         {{"replaced_lines", 2}, {"total_lines", 3}}},
        {"replace 2-3 with three lines", abcd, "replace_lines",
         {{"start_line", 2}, {"end_line", 3}, {"text", "x\ny\nz\n"}}, "a\nx\ny\nz\nd\n",
         {{"replaced_lines", 2}, {"total_lines", 6}}},
        {"no final break stays so", "a\nb", "replace_lines", {{"start_line", 2}, {"end_line", 2}, {"text", "x"}}, "a\nx",
         {{"replaced_lines", 1}, {"total_lines", 2}}},
        {"end_line 99", abcd, "replace_lines", {{"start_line", 2}, {"end_line", 99}, {"text", "x"}}, "a\nx\n",
         {{"replaced_lines", 4}, {"total_lines", 3}}},
        {"expected text without its break", abcd, "replace_lines",
         {{"start_line", 2}, {"end_line", 3}, {"text", "x"}, {"expected_text", "b\nc"}}, "a\nx\nd\n",
         {{"replaced_lines", 2}, {"total_lines", 4}}},
        {"expected text with its break", abcd, "replace_lines",
         {{"start_line", "2"}, {"end_line", 3}, {"text", "x"}, {"expected_text", "b\nc\n"}}, "a\nx\nd\n",
         {{"replaced_lines", 2}, {"total_lines", 4}}},
        {"insert before line 1", "a\n", "insert_lines", {{"before_line", 1}, {"text", "x"}}, "x\na\n",
         {{"inserted_at_line", 1}, {"total_lines", 3}}},
        {"append to a line without a break", "a", "insert_lines", {{"before_line", 5}, {"text", "x"}}, "a\nx\n",
         {{"inserted_at_line", 2}, {"total_lines", 3}}},
        {"append after a final break", abcd, "insert_lines", {{"before_line", 9}, {"text", "e\n"}}, abcd + "e\n",
         {{"inserted_at_line", 5}, {"total_lines", 6}}},
        {"insert into an empty buffer", "", "insert_lines", {{"before_line", 1}, {"text", "x"}}, "x\n",
         {{"inserted_at_line", 1}, {"total_lines", 2}}},
        {"insert an empty line", abcd, "insert_lines", {{"before_line", 2}, {"text", ""}}, "a\n\nb\nc\nd\n",
         {{"inserted_at_line", 2}, {"total_lines", 6}}},
    };
    int number = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // A new file for each row gives each edit a clean document with an empty undo stack, which
        // the checks on `isDirty` and `canUndo` rely on.
        const QString path = writeFile(QStringLiteral("edit%1.txt").arg(++number), row.before);
        EditorDocument &document = openFile(path);
        // Must come before the edit, because the patch is worked out from the buffer as it stands.
        // It is compared below with a diff of the two texts with 2 lines of context.
        const std::optional<QString> patch = EditorContextTools::proposedPatch(row.tool, row.arguments, *workspace);

        QJsonObject edited = answer(row.tool, row.arguments);
        // `take` also removes "tab" from the answer, so the next line can compare what is left
        // with the row's figures.
        EXPECT_EQ(edited.take("tab").toObject(), EditorContextTools::identity(document));
        EXPECT_EQ(edited, row.figures);
        EXPECT_EQ(document.textStorage().string(), row.after);
        EXPECT_EQ(diskText(path), row.before) << "never on disk";
        EXPECT_TRUE(document.isDirty());
        EXPECT_EQ(patch, UnifiedDiff::diff(row.before, row.after, 2));

        UndoManager &undo = document.documentUndoManager();
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Claude Edit"));
        EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Claude Edit"));
        undo.undo();
        EXPECT_EQ(document.textStorage().string(), row.before) << "one undo takes it all back";
        // Nothing is left to undo after one step, so the edit did not split into a removal and an
        // insertion.
        EXPECT_FALSE(undo.canUndo());
    }
}

TEST_F(EditorContextEditingToolsTest, RefusedEditsChangeNothing)
{
    // One buffer serves all the rows: none may change it, so the text and the undo stack are
    // checked once after the loop.
    EditorDocument &document = untitled(abcd, QStringLiteral("abcd.txt"));
    const QJsonObject lines23{{"start_line", 2}, {"end_line", 3}, {"text", "x"}};
    // Works on its own copy of the arguments and overwrites a key that is already there, so
    // `lines23` stays valid for the next row.
    const auto with = [](QJsonObject arguments, const QString &key, const QJsonValue &value) {
        arguments.insert(key, value);
        return arguments;
    };
    const struct {
        QString tool;
        QJsonObject arguments;
        QString message;
    } rows[] = {
        {"replace_lines", with(lines23, "expected_text", "b\nC\n"),
         "The lines in “abcd.txt” are not what expected_text said they were. The buffer has changed since it was "
         "read; read it again before editing."},
        {"replace_lines", with(with(lines23, "start_line", 6), "end_line", 7),
         "Argument “start_line” is past the end of a buffer with 5 lines."},
        {"replace_lines", with(lines23, "start_line", 0), "Argument “start_line” must be 1 or greater."},
        {"replace_lines", with(lines23, "end_line", 1), "Argument “end_line” must not be before start_line."},
        {"replace_lines", with(lines23, "text", 3), "Missing required argument “text”."},
        {"replace_lines", with(lines23, "end_line", "3x"), "Missing required argument “end_line”."},
        {"insert_lines", {{"before_line", 0}, {"text", "x"}}, "Argument “before_line” must be 1 or greater."},
        {"insert_lines", {{"text", "x"}}, "Missing required argument “before_line”."},
        {"insert_lines", {{"before_line", 1}}, "Missing required argument “text”."},
    };
    for (const auto &row : rows)
        EXPECT_EQ(failure(row.tool, row.arguments), row.message) << Json::writeCompact(row.arguments).constData();
    EXPECT_EQ(document.textStorage().string(), abcd);
    EXPECT_FALSE(document.documentUndoManager().canUndo());

    const QString notEditable = QStringLiteral(
        "“%1” cannot be edited: it is read-only, or it is a view the editor generated rather than a file.");
    // The arguments are ones the buffer would otherwise accept, so only the read-only flag can
    // cause the refusal.
    document.setReadOnly(true);
    EXPECT_EQ(failure("replace_lines", lines23), notEditable.arg("abcd.txt"));
    EXPECT_EQ(failure("insert_lines", {{"before_line", 1}, {"text", "x"}}), notEditable.arg("abcd.txt"));
    EXPECT_EQ(document.textStorage().string(), abcd);

    auto *generated = new EditorDocument(QUuid::createUuid(), 0, std::nullopt,
                                         DocumentOrigin::makeVirtual(VirtualSource{"plugin", "key", {}, {}}));
    generated->setCustomName(QStringLiteral("Diff"));
    // The tools look for tabs among the workspace's documents, so the generated one has to join
    // the list before "Diff" can name it.
    workspace->setDocuments(workspace->documents() + QList<EditorDocument *>{generated});
    EXPECT_EQ(failure("insert_lines", {{"tab", "Diff"}, {"before_line", 1}, {"text", "x"}}), notEditable.arg("Diff"));
}

TEST_F(EditorContextEditingToolsTest, OpensFilesButNeverFoldersWorkspacesOrVaults)
{
    const QString path = writeFile(QStringLiteral("project/notes.txt"), QStringLiteral("n\n"));
    writeFile(QStringLiteral("project/sub/keep.txt"), QStringLiteral("k\n"));
    // Holds plain text, so it is the name and not the content that gets it refused below.
    writeFile(QStringLiteral("project/notes.HalvenorVault"), QStringLiteral("secret"));
    // A valid workspace file that lists a folder: opening it as a workspace would replace the
    // window's folders, which the check on `workspaceFolders` would show.
    writeFile(QStringLiteral("project/team.code-workspace"), QStringLiteral("{\"folders\": [{\"path\": \"sub\"}]}"));
    const QList<WorkspaceFolder> folders{WorkspaceFolder{QUrl::fromLocalFile(pathFor("project")), std::nullopt}};
    workspace->folders().setWorkspaceFolders(folders);

    // The path is relative to the workspace folder and has blanks and a break around it, which are
    // trimmed before the lookup.
    const QJsonObject opened = answer("open_file", {{"path", "  notes.txt\n"}});
    ASSERT_EQ(workspace->documents().size(), 1);
    EditorDocument &document = *workspace->documents().first();
    // "n\n" counts as 2 lines, by the same rule as `total_lines`.
    EXPECT_EQ(opened, (QJsonObject{{"opened", EditorContextTools::identity(document)}, {"lines", 2}}));
    EXPECT_EQ(workspace->activeDocument(), &document);
    EXPECT_EQ(answer("open_file", {{"path", path}}).value("opened").toObject().value("path").toString(), path);
    EXPECT_EQ(workspace->documents().size(), 1) << "an open file is brought to the front, not opened twice";

    const QString couldNotOpen = QStringLiteral("Argument “path” names something this editor could not open.");
    EXPECT_EQ(failure("open_file", {{"path", "sub"}}), couldNotOpen);
    EXPECT_EQ(failure("open_file", {{"path", pathFor("project/team.code-workspace")}}), couldNotOpen);
    EXPECT_EQ(workspace->folders().workspaceFolders(), folders) << "the window's folders stay as they were";
    EXPECT_EQ(failure("open_file", {{"path", "notes.HalvenorVault"}}),
              QStringLiteral("Argument “path” names an encrypted vault, which only a person can open."));
    EXPECT_EQ(failure("open_file", {{"path", "missing.txt"}}),
              QStringLiteral("No open tab matches “missing.txt”. It may have been closed; call open_tabs for what is "
                             "open now."));
    // A path of blanks is empty once trimmed and counts as not given.
    EXPECT_EQ(failure("open_file", {{"path", " "}}), QStringLiteral("Missing required argument “path”."));
    EXPECT_EQ(workspace->documents().size(), 1);

    // The new buffer becomes the active one, so `switch_tab` has a real change to make.
    EditorDocument &other = untitled(QStringLiteral("o"));
    EXPECT_EQ(workspace->activeDocument(), &other);
    EXPECT_EQ(answer("switch_tab", {{"tab", "notes.txt"}}),
              (QJsonObject{{"switched_to", EditorContextTools::identity(document)}}));
    EXPECT_EQ(workspace->activeDocument(), &document);
}

// Every alert the window raises holds the agent's call, and every later call of every client,
// until a person answers it: nothing an agent opens may ask.
TEST_F(EditorContextEditingToolsTest, OpensNothingThatTheWindowWouldAskAPersonAbout)
{
    class CountingAlerts : public AlertPresenter {
    public:
        // The comma counts the alert and then returns 0 as the answer, so a test never waits for a
        // person.
        int present(const Alert &) override { return ++shown, 0; }
        int shown = 0;
    } alerts;
    workspace->setAlertPresenter(&alerts);

    const QString fifo = pathFor(QStringLiteral("pipe"));
    // Opening a pipe to read waits until someone writes to it, so the tool has to look at the kind
    // of file before opening it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = writeFile(QStringLiteral("large.log"), QString());
    // One byte over the threshold, the smallest size that must be refused. Resizing gives the file
    // that length without the test writing the bytes.
    ASSERT_TRUE(QFile::resize(large, Workspace::largeFileThreshold + 1));
    QFile binary(pathFor(QStringLiteral("image.dat")));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // Zero bytes make the file look binary, which the window asks about before it opens such a
    // file.
    binary.write(QByteArray(4096, '\0'));
    binary.close();

    const QString pipeOrDevice = QStringLiteral("Argument “path” names a pipe, socket or device rather than a file.");
    const struct {
        QString path;
        QString message;
    } rows[] = {
        {QStringLiteral("/dev/zero"), pipeOrDevice},
        {fifo, pipeOrDevice},
        {large, QStringLiteral("Argument “path” names a file larger than %1 bytes, which only a person can choose to "
                               "open.")
                    .arg(Workspace::largeFileThreshold)},
        {binary.fileName(), QStringLiteral("Argument “path” names something this editor could not open.")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(failure("open_file", {{"path", row.path}}), row.message) << row.path.toStdString();
    EXPECT_EQ(alerts.shown, 0);
    EXPECT_TRUE(workspace->documents().isEmpty());

    // The counterpart that gives the zero above its meaning: the same file opened through the
    // workspace raises one alert, so the presenter is in place and the file is one the window asks
    // about.
    EXPECT_NE(workspace->open(QUrl::fromLocalFile(binary.fileName())), nullptr);
    EXPECT_EQ(alerts.shown, 1) << "a person opening the same file is still asked";
}

TEST_F(EditorContextEditingToolsTest, ProposesThePatchOfAnEditWithoutMakingIt)
{
    EditorDocument &document = untitled(abcd);
    const QJsonObject replace{{"start_line", 2}, {"end_line", 3}, {"text", "x"}, {"expected_text", "stale"}};
    const std::optional<QString> patch = EditorContextTools::proposedPatch("replace_lines", replace, *workspace);
    // The hunk goes from 4 lines to 3: "b" and "c" give way to "x", with "a" and "d" as context.
    // The empty line after the final break is not counted here.
    EXPECT_EQ(patch, QStringLiteral("@@ -1,4 +1,3 @@\n a\n-b\n-c\n+x\n d\n"));
    // The tool name is accepted with or without the server's prefix.
    EXPECT_EQ(EditorContextTools::proposedPatch("mcp__halvenor__replace_lines", replace, *workspace), patch);
    EXPECT_EQ(document.textStorage().string(), abcd);

    const struct {
        QString tool;
        QJsonObject input;
    } nothing[] = {
        {"switch_tab", {{"tab", "new 1"}}},
        {"mcp__halvenor__open_file", {{"path", "x"}}},
        {"replace_lines", {{"start_line", 2}, {"end_line", 2}, {"text", "b"}}},
        {"replace_lines", {{"start_line", 2}, {"end_line", 3}}},
        {"replace_lines", {{"start_line", 9}, {"end_line", 9}, {"text", "x"}}},
        {"replace_lines", {{"start_line", 3}, {"end_line", 2}, {"text", "x"}}},
        {"insert_lines", {{"before_line", 0}, {"text", "x"}}},
        {"insert_lines", {{"tab", "nowhere"}, {"before_line", 1}, {"text", "x"}}},
    };
    for (const auto &row : nothing)
        EXPECT_EQ(EditorContextTools::proposedPatch(row.tool, row.input, *workspace), std::nullopt)
            << row.tool.toStdString() << " " << Json::writeCompact(row.input).constData();
    EXPECT_EQ(EditorContextTools::proposedPatch("insert_lines", {{"before_line", 5}, {"text", "e"}}, *workspace),
              QStringLiteral("@@ -3,2 +3,3 @@\n c\n d\n+e\n"));
    // The first argument is the text being replaced, the second the new text. A break is added
    // only when the old text ended in one and the new text is not empty, so replacing lines with
    // nothing deletes them and leaves no blank line behind.
    EXPECT_EQ(EditorContextTools::matchingTrailingNewline(u"b\n", "x"), QStringLiteral("x\n"));
    EXPECT_EQ(EditorContextTools::matchingTrailingNewline(u"b\n", ""), QString());
    EXPECT_EQ(EditorContextTools::matchingTrailingNewline(u"b", "x"), QStringLiteral("x"));
}

} // namespace
