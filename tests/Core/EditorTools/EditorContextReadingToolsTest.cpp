/*
 * Checks what the reading tools report about an editor window: buffer text, line ranges, tails,
 * matches, the selection and the open tabs. Most tests put documents into the fixture's workspace,
 * call a tool by name through answer() or failure(), and compare the JSON object or refusal text
 * that comes back; tab lookup and path expansion are also called directly. A call without a tab
 * argument reads the front tab, so the document a test means has to be opened last, before the
 * call. Lines and columns in the answers count from 1.
 */
#include "EditorToolsFixture.h"

#include "Core/Documents/DocumentOrigin.h"
#include "Core/EditorTools/EditorBufferReader.h"
#include "Core/EditorTools/EditorTabs.h"

#include <gtest/gtest.h>

namespace {

using EditorContextTools::Failure;

class EditorContextReadingToolsTest : public EditorToolsFixture {};

QString repeated(const QString &line, int count)
{
    QString text;
    for (int index = 0; index < count; ++index)
        text += line;
    return text;
}

TEST_F(EditorContextReadingToolsTest, ReadsTheBufferAsTypedNotTheFileOnDisk)
{
    const QString path = writeFile(QStringLiteral("abcd.txt"), QStringLiteral("a\nb\nc\nd\n"));
    EditorDocument &document = openFile(path);
    // Typing in front of four lines leaves five breaks, hence 10 characters and 6 lines: the empty
    // stretch after the final break counts as a line.
    ASSERT_TRUE(document.textStorage().replaceCharacters({0, 0}, QStringLiteral("z\n")));
    document.refreshDirtyState();

    const QJsonObject buffer = answer(QStringLiteral("active_buffer"));
    EXPECT_EQ(buffer.value("text").toString(), QStringLiteral("z\na\nb\nc\nd\n"));
    EXPECT_EQ(buffer.value("total_lines").toInteger(), 6);
    EXPECT_EQ(buffer.value("tab").toObject(),
              (QJsonObject{{"id", tabId(document)}, {"name", "abcd.txt"}, {"path", path}}));
    EXPECT_FALSE(buffer.contains("truncated"));
    EXPECT_EQ(diskText(path), QStringLiteral("a\nb\nc\nd\n"));

    const QJsonArray tabs = answer(QStringLiteral("open_tabs")).value("tabs").toArray();
    ASSERT_EQ(tabs.size(), 1);
    const QJsonObject entry = tabs.first().toObject();
    EXPECT_EQ(entry.value("lines").toInteger(), 6);
    EXPECT_EQ(entry.value("characters").toInteger(), 10);
    EXPECT_TRUE(entry.value("is_dirty").toBool());
    EXPECT_TRUE(entry.value("is_active").toBool());
    EXPECT_FALSE(entry.value("is_read_only").toBool());
    EXPECT_FALSE(entry.contains("is_virtual"));
    EXPECT_EQ(entry.value("path").toString(), path);
}

TEST_F(EditorContextReadingToolsTest, TheReaderStaysWithinItsLimitsAndSaysWhenItCut)
{
    const QString longLine = QString(150000, u'x') + u'\n';
    const struct {
        const char *what;
        QString text;
        QString tool;
        QJsonObject arguments;
        qint64 start, end, total;
        qsizetype textLength; // -1: not checked
        bool truncated;
        std::optional<qint64> nextLine;
    } rows[] = {
        {"empty buffer", "", "active_buffer", {}, 1, 1, 1, 0, false, {}},
        {"5000 short lines", repeated("l\n", 4999) + "l", "active_buffer", {}, 1, 2000, 5000, 4000, true, 2001},
        {"the last lines of 5000", repeated("l\n", 4999) + "l", "read_lines", {{"start_line", 4990}}, 4990, 5000, 5000,
         21, false, {}},
        {"a long line 2, lines 1-3", "a\n" + longLine + "c", "read_lines", {{"start_line", 1}, {"end_line", 3}}, 1, 1,
         3, 2, true, 2},
        {"a long line 2 on its own", "a\n" + longLine + "c", "read_lines", {{"start_line", 2}, {"end_line", 2}}, 2, 2,
         3, 100000, true, {}},
        // The cut falls inside the pair: its high half goes too, so the answer stays valid text.
        {"a pair across the cut", "a\n" + QString(99999, u'x') + QStringLiteral("\U0001F600") + longLine, "read_lines",
         {{"start_line", 2}, {"end_line", 2}}, 2, 2, 3, 99999, true, {}},
        {"tail 1 of two lines", "a\nb\n", "tail_lines", {{"lines", 1}}, 3, 3, 3, 0, false, {}},
        {"tail by default", repeated("l\n", 300), "tail_lines", {}, 202, 301, 301, 198, false, {}},
        {"start past the end", "a\nb\nc", "read_lines", {{"start_line", 5}}, 3, 3, 3, 1, false, {}},
        {"start as text", "a\nb\nc", "read_lines", {{"start_line", "2"}}, 2, 3, 3, 3, false, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // The new document becomes the front tab, which is what the tool reads, as no row names a
        // tab.
        untitled(row.text);
        const QJsonObject read = answer(row.tool, row.arguments);
        EXPECT_EQ(read.value("start_line").toInteger(), row.start);
        EXPECT_EQ(read.value("end_line").toInteger(), row.end);
        EXPECT_EQ(read.value("total_lines").toInteger(), row.total);
        EXPECT_EQ(read.value("text").toString().size(), row.textLength);
        EXPECT_EQ(read.value("truncated").toBool(), row.truncated);
        // Reading an absent key as a bool gives false, so the check above cannot tell absent from
        // false; this one can.
        EXPECT_EQ(read.contains("truncated"), row.truncated);
        EXPECT_EQ(read.contains("next_line") ? std::optional(read.value("next_line").toInteger()) : std::nullopt,
                  row.nextLine);
    }
    // Unlike in total_lines, a final break opens no further line here: "a\nb\n" has a total of 3
    // lines above, while "a\n" spans 1.
    EXPECT_EQ(EditorContextTools::lineSpan(u""), 0);
    EXPECT_EQ(EditorContextTools::lineSpan(u"a"), 1);
    EXPECT_EQ(EditorContextTools::lineSpan(u"a\n"), 1);
    EXPECT_EQ(EditorContextTools::lineSpan(u"a\nb"), 2);
}

TEST_F(EditorContextReadingToolsTest, RefusesBadArgumentsInTheAgentsOwnWords)
{
    untitled(QStringLiteral("one (two)\nthree\n"));
    const struct {
        QString tool;
        QJsonObject arguments;
        QString message;
    } rows[] = {
        {"read_lines", {{"start_line", 0}}, "Argument “start_line” must be 1 or greater."},
        {"read_lines", {{"start_line", 4}, {"end_line", 2}}, "Argument “end_line” must not be before start_line."},
        {"read_lines", {{"start_line", "12a"}}, "Missing required argument “start_line”."},
        {"read_lines", {}, "Missing required argument “start_line”."},
        {"tail_lines", {{"lines", 0}}, "Argument “lines” must be 1 or greater."},
        {"find_in_buffer", {{"query", "("}, {"regex", true}}, "Argument “query” is not a valid regular expression."},
        {"find_in_buffer", {{"query", ""}}, "Missing required argument “query”."},
        {"read_lines", {{"tab", "nowhere.txt"}, {"start_line", 1}},
         "No open tab matches “nowhere.txt”. It may have been closed; call open_tabs for what is open now."},
    };
    // Text that is no number, such as "12a", and an empty query are refused in the same words as
    // an argument that was not sent.
    for (const auto &row : rows)
        EXPECT_EQ(failure(row.tool, row.arguments), row.message) << Json::writeCompact(row.arguments).constData();

    // Without regex the same "(" that was refused above is searched for as plain text. "one "
    // fills columns 1 to 4, so the match is in column 5.
    const QJsonArray literal = answer("find_in_buffer", {{"query", "("}}).value("matches").toArray();
    ASSERT_EQ(literal.size(), 1);
    EXPECT_EQ(literal.first().toObject().value("column").toInteger(), 5);
}

TEST_F(EditorContextReadingToolsTest, NamesTabsByIdPathNameAndTheFrontTab)
{
    const QString first = writeFile(QStringLiteral("one/abcd.txt"), QStringLiteral("1\n"));
    const QString second = writeFile(QStringLiteral("two/abcd.txt"), QStringLiteral("2\n"));
    const QString homeFile = QDir::homePath() + QStringLiteral("/home.txt");
    writeFile(QDir(root()).relativeFilePath(homeFile), QStringLiteral("h\n"));
    // Both files are called abcd.txt; making "two" the workspace folder is what lets the bare name
    // mean one of them below.
    workspace->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(pathFor("two")), std::nullopt}});
    EditorDocument &one = openFile(first);
    EditorDocument &two = openFile(second);
    EditorDocument &home = openFile(homeFile);
    EditorDocument &composed = untitled(QString(), QStringLiteral("caf\u00e9.md"));
    EditorDocument &front = untitled(QStringLiteral("front"));

    const auto resolved = [&](const QJsonValue &tab) { return EditorContextTools::resolve(tab, *workspace); };
    EXPECT_EQ(resolved(tabId(one)), &one);
    EXPECT_EQ(resolved(tabId(two).toLower()), &two);
    EXPECT_EQ(resolved(QString("  " + tabId(home) + "\n")), &home);
    EXPECT_EQ(resolved(first), &one);
    EXPECT_EQ(resolved(pathFor("one/../one/abcd.txt")), &one);
    EXPECT_EQ(resolved("abcd.txt"), &two) << "relative to the workspace folder, before names";
    EXPECT_EQ(resolved("~/home.txt"), &home);
    EXPECT_EQ(resolved("home.txt"), &home) << "by name";
    // The tab's name holds é as one character, the argument an e followed by a combining accent.
    EXPECT_EQ(resolved(QStringLiteral("cafe\u0301.md")), &composed) << "canonically equivalent names are equal";
    // No value, blanks alone and a value that is not text all count as no tab named, and give the
    // front tab.
    EXPECT_EQ(resolved(QJsonValue()), &front);
    EXPECT_EQ(resolved("   "), &front);
    EXPECT_EQ(resolved(42), &front);
    EXPECT_EQ(resolved(QStringLiteral("CAF\u00c9.md")), std::unexpected(Failure::noSuchTab(QStringLiteral("CAF\u00c9.md"))))
        << "no case folding";
    const QString braced = one.id().toString();
    EXPECT_EQ(resolved(braced), std::unexpected(Failure::noSuchTab(braced))) << "braces are no id";
    const QString closed = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(resolved(closed), std::unexpected(Failure::noSuchTab(closed)));

    // The expanded home path comes first, then the same text taken literally below the workspace
    // folder, since a folder may really be called ~root.
    EXPECT_EQ(EditorContextTools::pathCandidates("~root/a.txt", *workspace),
              (QStringList{"/root/a.txt", pathFor("two") + "/~root/a.txt"}))
        << "another user's home, from the password database";
    EXPECT_EQ(EditorContextTools::pathCandidates("~no-such-user-here/a.txt", *workspace).first(),
              QStringLiteral("~no-such-user-here/a.txt"));
    EXPECT_EQ(EditorContextTools::pathCandidates("/abs/a.txt", *workspace), QStringList{"/abs/a.txt"});

    // Without a workspace folder the bare name is matched against tab names, and two tabs share
    // it: the refusal lists both paths, and a full path still settles it.
    workspace->folders().setWorkspaceFolders({});
    EXPECT_EQ(failure("read_lines", {{"tab", "abcd.txt"}, {"start_line", 1}}),
              QStringLiteral("“abcd.txt” matches 2 open tabs (%1, %2). Ask again with a full path.").arg(first, second));
    EXPECT_EQ(resolved(second), &two);
}

TEST_F(EditorContextReadingToolsTest, ListsAtMostFiveHundredTabsAndTheWorkspaceFolders)
{
    for (int index = 0; index < 510; ++index)
        addDocument();
    QJsonObject tabs = answer(QStringLiteral("open_tabs"));
    EXPECT_EQ(tabs.value("tabs").toArray().size(), 500);
    EXPECT_EQ(tabs.value("omitted_tabs").toInteger(), 10);
    EXPECT_FALSE(tabs.contains("workspace_folders"));

    workspace->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(root()), std::nullopt}});
    // The document has no file behind it and nothing here marks it read-only; its virtual origin
    // is what the last two checks rest on.
    auto *generated = new EditorDocument(QUuid::createUuid(), 0, std::nullopt,
                                         DocumentOrigin::makeVirtual(VirtualSource{"plugin", "key", {}, {}}));
    workspace->setDocuments(QList<EditorDocument *>{generated});
    tabs = answer(QStringLiteral("open_tabs"));
    EXPECT_FALSE(tabs.contains("omitted_tabs"));
    EXPECT_EQ(tabs.value("workspace_folders").toArray(), QJsonArray{root()});
    EXPECT_TRUE(tabs.value("tabs").toArray().first().toObject().value("is_virtual").toBool());
    EXPECT_TRUE(tabs.value("tabs").toArray().first().toObject().value("is_read_only").toBool());
}

TEST_F(EditorContextReadingToolsTest, ReportsTheSelectionOfTheFrontPane)
{
    EXPECT_EQ(failure("selection"), QStringLiteral("This window has no tab in front."));
    EditorDocument &document = untitled(QStringLiteral("one\ntwo\nthree\n"));
    // The selection belongs to the document's session in the active group, not to the document;
    // the cast relies on that session being a text view's.
    auto *session = static_cast<TextViewSession *>(document.session(workspace->activeGroupID()));
    session->setSelectedRange({2, 5});
    session->columnRanges = 3;
    QJsonObject selected = answer("selection");
    EXPECT_EQ(selected.value("start").toObject(), (QJsonObject{{"line", 1}, {"column", 3}}));
    EXPECT_EQ(selected.value("end").toObject(), (QJsonObject{{"line", 2}, {"column", 4}}));
    EXPECT_EQ(selected.value("characters").toInteger(), 5);
    EXPECT_EQ(selected.value("text").toString(), QStringLiteral("e\ntwo"));
    EXPECT_TRUE(selected.value("has_selection").toBool());
    EXPECT_EQ(selected.value("column_selection_ranges").toInteger(), 3);

    session->columnRanges = 1;
    session->setSelectedRange({100, 0});
    selected = answer("selection");
    EXPECT_FALSE(selected.value("has_selection").toBool());
    EXPECT_EQ(selected.value("start").toObject(), (QJsonObject{{"line", 4}, {"column", 1}}));
    EXPECT_FALSE(selected.contains("text"));
    EXPECT_FALSE(selected.contains("column_selection_ranges"));

    EditorDocument &huge = untitled(QString(100001, u'y'));
    static_cast<TextViewSession *>(huge.session(workspace->activeGroupID()))->setSelectedRange({0, 100001});
    selected = answer("selection");
    EXPECT_EQ(selected.value("text").toString().size(), 100000);
    EXPECT_TRUE(selected.value("truncated").toBool());
    EXPECT_FALSE(selected.contains("next_line"));
}

TEST_F(EditorContextReadingToolsTest, FindsWithinItsLimitsAndGivesUpOnRunawayPatterns)
{
    untitled(repeated(QStringLiteral("x\n"), 150));
    const auto count = [&](const QJsonObject &arguments) {
        const QJsonObject found = answer("find_in_buffer", arguments);
        return std::pair(found.value("matches").toArray().size(), found.value("more_matches").toBool());
    };
    // max_matches is brought into the range 1 to 100 instead of being refused; without it the
    // limit is 20.
    EXPECT_EQ(count({{"query", "x"}, {"max_matches", 0}}), std::pair(qsizetype(1), true));
    EXPECT_EQ(count({{"query", "x"}, {"max_matches", 500}}), std::pair(qsizetype(100), true));
    EXPECT_EQ(count({{"query", "X"}}), std::pair(qsizetype(20), true)) << "case-insensitive by default";
    EXPECT_EQ(count({{"query", "X"}, {"match_case", true}}), std::pair(qsizetype(0), false));

    untitled(repeated(QStringLiteral("x\n"), 25));
    EXPECT_EQ(count({{"query", "x"}}), std::pair(qsizetype(20), true));
    // Exactly 20 matches at a limit of 20: more_matches means that a further match exists, not
    // that the limit was reached.
    untitled(repeated(QStringLiteral("x\n"), 20));
    EXPECT_EQ(count({{"query", "x"}}), std::pair(qsizetype(20), false));
    EXPECT_EQ(count({{"query", "^"}, {"regex", true}, {"max_matches", 100}}), std::pair(qsizetype(20), false))
        << "empty matches count, \"^\" at every line but not after the final break";

    untitled(QStringLiteral("cat\nconcat\ncat food\nx\ny\n"));
    const QJsonObject found = answer("find_in_buffer", {{"query", "cat"}, {"whole_word", true}, {"context_lines", 1}});
    const QJsonArray matches = found.value("matches").toArray();
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].toObject().value("context").toObject(),
              (QJsonObject{{"start_line", 1}, {"end_line", 2}, {"text", "cat\nconcat\n"}}));
    EXPECT_EQ(matches[1].toObject().value("line").toInteger(), 3);
    EXPECT_EQ(matches[1].toObject().value("text").toString(), QStringLiteral("cat"));
    EXPECT_EQ(found.value("query").toString(), QStringLiteral("cat"));
    EXPECT_EQ(answer("find_in_buffer", {{"query", "x"}, {"context_lines", 99}})
                  .value("matches").toArray().first().toObject().value("context").toObject().value("start_line")
                  .toInteger(),
              1);

    // The b keeps $ from matching after the run, and the nested + signs can split 30 a's in 2^29
    // ways, which a backtracking search would try one by one before failing.
    untitled(QString(30, u'a') + u'b');
    EXPECT_EQ(failure("find_in_buffer", {{"query", "(a+)+$"}, {"regex", true}}),
              QStringLiteral("Argument “query” took too long to search; make it simpler."));
}

} // namespace
