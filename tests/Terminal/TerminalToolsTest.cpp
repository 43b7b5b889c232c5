/*
 * Checks what an agent gets from read_terminal, send_to_terminal and list_terminals when they work
 * on real bash sessions in a workspace. The fixture prepares the shell's environment and start-up
 * files, then opens the document that the terminals belong to. Tests start terminals through the
 * workspace, type through the send tool and look at the result through the read tool. The shell
 * answers in its own time, so they poll until the text meets a condition instead of reading once.
 * Where a prompt would disturb the last rows, a waiting `cat` keeps the shell from printing one.
 */
#include "Core/EditorTools/EditorContextTools.h"
#include "Core/EditorTools/EditorTabs.h"
#include "Core/EditorTools/EditorTerminalTools.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/WorkspaceFilesFixture.h"
#include "Terminal/TerminalViewEmulator.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

namespace {

using EditorContextTools::Failure;

// The terminal tools against a window's real login shells, as an agent calls them.
class TerminalToolsTest : public WorkspaceFilesTest {
protected:
    // The environment and the start-up files have to be in place before the first terminal starts,
    // because a login bash reads them only then. The old SHELL is taken before it is replaced, so
    // that TearDown can put it back.
    void SetUp() override
    {
        savedShell = qgetenv("SHELL");
        qputenv("SHELL", "/bin/bash");
        WorkspaceFilesTest::SetUp();
        TerminalEmulator::setFactory({});
        TerminalViewEmulator::installAsTerminalEmulators();
        // A prompt that is easy to find, the same in every account.
        writeTestFile(QDir::homePath() + QStringLiteral("/.bash_profile"), "PS1='$ '\n");
        // Where a login prints a banner, the presence of this file silences it; extra rows above
        // the prompt would upset the counts of lines.
        writeTestFile(QDir::homePath() + QStringLiteral("/.hushlogin"), "");
        document = opened(QStringLiteral("notes.txt"), "n\n");
    }
    void TearDown() override
    {
        // The workspace goes first, while the emulator factory that its terminals were made with
        // is still installed.
        workspace.reset();
        TerminalEmulator::setFactory({});
        WorkspaceFilesTest::TearDown();
        qputenv("SHELL", savedShell);
    }

    // A new panel terminal for the document, its prompt on screen.
    TerminalSession *started() { return started(*document); }
    // Returns once the prompt shows, so that a test can type at once. The prompt is "$ ", but the
    // text read back has no blank at its end, hence the match on '$' alone. A prompt that never
    // comes fails the test without stopping it.
    TerminalSession *started(EditorDocument &of)
    {
        TerminalSession *session = workspace->terminals().startDocumentTerminal(of, false, true);
        EXPECT_NE(session, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return read(*session, 5).value(u"text").toString().endsWith(u'$'); },
                                    EventWaits::deadlineMs));
        return session;
    }

    std::expected<QJsonObject, Failure> call(const QString &tool, const QJsonObject &arguments)
    {
        return EditorContextTools::call(tool, arguments, *workspace);
    }
    // For calls that must succeed. A refusal fails the test with its message and yields an empty
    // object, so the caller's lookups find missing values and the test can run on.
    QJsonObject answer(const QString &tool, const QJsonObject &arguments)
    {
        const std::expected<QJsonObject, Failure> result = call(tool, arguments);
        EXPECT_TRUE(result) << (result ? "" : qPrintable(result.error().message()));
        return result.value_or(QJsonObject());
    }
    // The id in the text form that the tools take and return, for use as an argument and in
    // comparisons.
    static QString id(const TerminalSession &session) { return EditorContextTools::idText(session.id()); }
    QJsonObject read(const TerminalSession &session, qint64 lines)
    {
        return answer(QStringLiteral("read_terminal"), {{"terminal", id(session)}, {"lines", lines}});
    }
    QJsonObject send(const TerminalSession &session, const QString &text, const QJsonValue &pressEnter = {})
    {
        QJsonObject arguments{{"terminal", id(session)}, {"text", text}};
        if (!pressEnter.isUndefined())
            arguments.insert("press_enter", pressEnter);
        return answer(QStringLiteral("send_to_terminal"), arguments);
    }
    // Waits until the last `lines` rows the terminal holds satisfy `holds`, and answers them.
    QJsonObject readUntil(const TerminalSession &session, qint64 lines, const std::function<bool(const QString &)> &holds)
    {
        // Kept outside the poll so that the caller gets the very answer that met the condition,
        // not a later read that might differ. After a timeout it holds the last text seen, which
        // the failure message prints.
        QJsonObject last;
        const bool held = QTest::qWaitFor(
            [&] {
                last = read(session, lines);
                return holds(last.value(u"text").toString());
            },
            EventWaits::deadlineMs);
        EXPECT_TRUE(held) << qPrintable(last.value(u"text").toString());
        return last;
    }
    // Runs `command` at the shell's next prompt and waits until it has the terminal, so that
    // what is typed next is its. Typed before the prompt, a line may lose its first letters to
    // the shell setting up its line editor.
    void runInForeground(TerminalSession &session, const QString &command)
    {
        // The last row must be the bare prompt: a row such as "$ q" would mean that something
        // typed earlier is still waiting there.
        readUntil(session, 1, [](const QString &text) { return text == u'$'; });
        send(session, command);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session.isShellInForeground(); }, EventWaits::deadlineMs));
    }

    QByteArray savedShell;
    EditorDocument *document = nullptr;
};

// Covers how a terminal is found by name or id, then what the tools refuse. Each refusal is
// compared with the exact failure, and the shell's own screen afterwards proves that no refused
// text reached it.
TEST_F(TerminalToolsTest, NamesTerminalsAsTheyAreShownAndRefusesWhatItCannotDo)
{
    TerminalSession *first = started();
    TerminalSession *second = started();
    ASSERT_TRUE(first && second);
    const QString name = first->name();
    // Both terminals belong to the same document and share a name, so the second is shown with its
    // number appended.
    ASSERT_EQ(second->instance(), 2);
    EXPECT_EQ(EditorContextTools::displayName(*first), name);
    EXPECT_EQ(EditorContextTools::displayName(*second), name + QStringLiteral(" 2"));
    // Names match in either case. Ids do too, and white space around them is ignored.
    EXPECT_EQ(EditorContextTools::resolveTerminal(QJsonValue((name + QStringLiteral(" 2")).toUpper()), *workspace), second);
    EXPECT_EQ(EditorContextTools::resolveTerminal(QJsonValue(QStringLiteral("  ") + id(*second).toLower() + QStringLiteral("\n")), *workspace),
              second);

    // Terminals of two tabs are each the first of their tab, so their names are shown bare.
    TerminalSession *build = started(*opened(QStringLiteral("b1.txt"), ""));
    TerminalSession *other = started(*opened(QStringLiteral("b2.txt"), ""));
    ASSERT_TRUE(build && other);
    // The two names differ only in case. "BUILD" is spelled like neither and matches both, so it
    // is ambiguous, while "build" below is one of them exactly and that one wins.
    build->setName(QStringLiteral("Build"));
    other->setName(QStringLiteral("build"));
    const std::expected<TerminalSession *, Failure> ambiguous =
        EditorContextTools::resolveTerminal(QJsonValue(QStringLiteral("BUILD")), *workspace);
    ASSERT_FALSE(ambiguous);
    EXPECT_EQ(ambiguous.error().kind(), Failure::Kind::ambiguousTerminal);
    // The message has to carry both ids, since they are what lets the caller choose between
    // terminals whose names do not.
    const QString message = ambiguous.error().message();
    EXPECT_TRUE(message.startsWith(QStringLiteral("“BUILD” matches 2 open terminals (")) && message.contains(id(*build))
                && message.contains(id(*other)))
        << qPrintable(message);
    EXPECT_EQ(EditorContextTools::resolveTerminal(QJsonValue(QStringLiteral("build")), *workspace), other);
    TerminalSession *closed = started();
    // The id is taken while the session is still open, as the session must not be used after it is
    // closed.
    const QString closedID = id(*closed);
    workspace->closeTerminal(*closed);

    // The limit on text is 16384 bytes of UTF-8, not characters: 6000 euro signs make 18000 bytes
    // and 4097 faces make 16388, though both have far fewer characters than the limit. A terminal
    // given as a number or as blanks counts as not given at all.
    const struct {
        const char *what;
        QString tool;
        QJsonObject arguments;
        Failure failure;
    } refusals[] = {
        {"a closed terminal's id", "read_terminal", {{"terminal", closedID}}, Failure::noSuchTerminal(closedID)},
        {"a number", "read_terminal", {{"terminal", 42}}, Failure::missingArgument("terminal")},
        {"white space", "send_to_terminal", {{"terminal", "   "}, {"text", "x"}}, Failure::missingArgument("terminal")},
        {"no lines", "read_terminal", {{"terminal", id(*first)}, {"lines", 0}},
         Failure::badArgument("lines", Failure::Reason::mustBeOneOrGreater())},
        {"no text", "send_to_terminal", {{"terminal", id(*first)}}, Failure::missingArgument("text")},
        {"16385 bytes", "send_to_terminal", {{"terminal", id(*first)}, {"text", QString(16385, u'a')}},
         Failure::badArgument("text", Failure::Reason::longerThan(16384))},
        {"6000 three-byte characters", "send_to_terminal", {{"terminal", id(*first)}, {"text", QString(6000, u'€')}},
         Failure::badArgument("text", Failure::Reason::longerThan(16384))},
        {"4097 four-byte characters", "send_to_terminal",
         {{"terminal", id(*first)}, {"text", QStringLiteral("\U0001F600").repeated(4097)}},
         Failure::badArgument("text", Failure::Reason::longerThan(16384))},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        EXPECT_EQ(call(refusal.tool, refusal.arguments), std::unexpected(refusal.failure));
    }
    // Nothing refused was typed.
    send(*first, QStringLiteral("echo done"));
    // The line breaks around "done" tell the output of echo from the command line that holds the
    // same word, and the closing prompt shows that the command is over.
    const QString shown = readUntil(*first, 20, [](const QString &text) { return text.endsWith(QStringLiteral("\ndone\n$")); })
                              .value(u"text")
                              .toString();
    // The refused texts were long runs of these two characters, so even a part of one would show
    // here, above the marker.
    EXPECT_FALSE(shown.contains(QStringLiteral("aaaa")) || shown.contains(QStringLiteral("€€")));

    send(*first, QStringLiteral("exit"));
    // The session stays after its shell has ended, so it is still found by id; the refusal then
    // says that it is not running and gives its name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isRunning(); }, EventWaits::deadlineMs));
    EXPECT_EQ(call("send_to_terminal", {{"terminal", id(*first)}, {"text", "ls"}}),
              std::unexpected(Failure::terminalNotRunning(name)));
}

TEST_F(TerminalToolsTest, TypesAsAPersonWouldAndReadsBackWhatItPrinted)
{
    TerminalSession *session = started();
    ASSERT_TRUE(session);
    const QJsonObject sent = send(*session, QStringLiteral("echo hi"));
    // "echo hi" has seven characters; the Return that is pressed after it is reported separately
    // and not counted.
    EXPECT_EQ(sent.value(u"sent_characters").toInteger(), 7);
    EXPECT_TRUE(sent.value(u"pressed_enter").toBool());
    EXPECT_EQ(sent.value(u"terminal").toObject(),
              (QJsonObject{{"id", id(*session)}, {"name", EditorContextTools::displayName(*session)}}));
    const QJsonObject read =
        readUntil(*session, 5, [](const QString &text) { return text.endsWith(QStringLiteral("$ echo hi\nhi\n$")); });
    // Asking for more rows than there are is no error: the answer has as many as exist, and is not
    // marked as truncated.
    EXPECT_EQ(read.value(u"lines_returned").toInteger(), std::min<qint64>(5, read.value(u"total_lines").toInteger()));
    EXPECT_FALSE(read.value(u"truncated").toBool());

    // Without the Return the letter waits at the prompt.
    const QJsonObject letter = send(*session, QStringLiteral("q"), false);
    EXPECT_FALSE(letter.value(u"pressed_enter").toBool());
    EXPECT_EQ(letter.value(u"sent_characters").toInteger(), 1);
    readUntil(*session, 1, [](const QString &text) { return text == QStringLiteral("$ q"); });
    // A letter with its accent is one character, however many code points it takes.
    EXPECT_EQ(send(*session, QStringLiteral("e\u0301"), false).value(u"sent_characters").toInteger(), 1);
    // So is a line break of two, and a flag of two regional letters.
    send(*session, QStringLiteral("\u0003"), false);
    EXPECT_EQ(send(*session, QStringLiteral("\r\n"), false).value(u"sent_characters").toInteger(), 1);
    // The # turns the line into a comment for the shell. It counts as one, the flag as one and the
    // line break as one, which makes three.
    EXPECT_EQ(send(*session, QStringLiteral("#🇩🇪\r\n"), false).value(u"sent_characters").toInteger(), 3);
}

TEST_F(TerminalToolsTest, CountsRowsUpToTheLastPrintedAndCapsWhatItReturns)
{
    TerminalSession *session = started();
    ASSERT_TRUE(session);
    // A new terminal holds the prompt and nothing else, so its total is one row however many are
    // asked for.
    EXPECT_EQ(read(*session, 100).value(u"total_lines").toInteger(), 1);

    // Blank rows below the last one printed are not lines.
    runInForeground(*session, QStringLiteral("printf 'top\\n'; for i in $(seq 30); do echo; done; cat"));
    const QJsonObject blank = readUntil(*session, 2000, [](const QString &text) { return text.endsWith(u"\ntop"); });
    EXPECT_EQ(blank.value(u"total_lines").toInteger(), blank.value(u"lines_returned").toInteger());
    // The end of cat's input ends it, even if it is still starting: an interrupt that came before
    // it ran would reach the shell's own child instead.
    send(*session, QStringLiteral("\u0004"), false);

    runInForeground(*session, QStringLiteral("seq 3000; cat"));
    // 5000 rows are asked for but at most 2000 come back. They are the last ones: with 3000 at the
    // bottom the first is 3000 - 2000 + 1 = 1001.
    const QJsonObject most = readUntil(*session, 5000, [](const QString &text) { return text.endsWith(u"\n3000"); });
    EXPECT_EQ(most.value(u"lines_returned").toInteger(), 2000);
    EXPECT_TRUE(most.value(u"truncated").toBool());
    // The total counts all rows the terminal holds, not just those returned, and the rows above
    // the numbers take it past 3000.
    EXPECT_GT(most.value(u"total_lines").toInteger(), 3000);
    EXPECT_TRUE(most.value(u"text").toString().startsWith(u"1001\n"));
    const QJsonObject few = read(*session, 50);
    EXPECT_EQ(few.value(u"lines_returned").toInteger(), 50);
    // Truncated means that the cap cut the answer. 50 rows were asked for and 50 came, from 2951
    // to 3000, so it stays false although more rows exist.
    EXPECT_FALSE(few.value(u"truncated").toBool());
    EXPECT_TRUE(few.value(u"text").toString().startsWith(u"2951\n"));
    send(*session, QStringLiteral("\u0004"), false);

    // A full-screen program's screen is all there is while it runs.
    runInForeground(*session, QStringLiteral("printf 'main-screen\\n\\033[?1049h\\033[Halternate-screen'; cat"));
    // The command line itself, with the words in it, is on the main screen.
    const QJsonObject alternate =
        readUntil(*session, 2000, [](const QString &text) { return text == QStringLiteral("alternate-screen"); });
    EXPECT_EQ(alternate.value(u"total_lines").toInteger(), 1);
}

TEST_F(TerminalToolsTest, ListsThePanelThenTheDockAndMarksOnlyTheCaller)
{
    // The panel has to be visible, or neither of its terminals could be reported as on screen
    // below.
    workspace->chrome().setShowTerminal(true);
    TerminalSession *first = started();
    TerminalSession *second = started();
    workspace->startCommandLineAgent(CommandLineAgent::claude, *document);
    TerminalSession *dock = workspace->commandLineAgentTerminal(CommandLineAgent::claude);
    ASSERT_TRUE(first && second && dock);

    // The caller's id is sent in lower case, and its terminal must still be recognised.
    const QJsonArray entries = answer("list_terminals", {{"caller_id", id(*second).toLower()}}).value(u"terminals").toArray();
    ASSERT_EQ(entries.size(), 3);
    QStringList ids, locations;
    for (const QJsonValue &entry : entries) {
        ids << entry[u"id"].toString();
        locations << entry[u"location"].toString();
        // The mark is present on each entry once the caller is known: true for the second terminal
        // and false for the other two.
        EXPECT_EQ(entry[u"is_caller"].toBool(), entry[u"id"].toString() == id(*second));
        EXPECT_EQ(entry[u"bound_to_file"].toString(), document->url()->toLocalFile());
        EXPECT_TRUE(entry[u"is_running"].toBool());
        EXPECT_FALSE(entry[u"directory"].toString().isEmpty());
    }
    // Each started in a group of its own; the second's is on screen.
    EXPECT_EQ(ids, (QStringList{id(*first), id(*second), id(*dock)}));
    EXPECT_EQ(locations, (QStringList{"panel", "panel", "dock"}));
    const QJsonObject hidden = entries[0].toObject();
    EXPECT_FALSE(hidden.value(u"is_on_screen").toBool());
    EXPECT_FALSE(hidden.value(u"is_focused").toBool());
    EXPECT_EQ(hidden.value(u"group").toInteger(), 1);
    const QJsonObject shown = entries[1].toObject();
    EXPECT_TRUE(shown.value(u"is_on_screen").toBool());
    EXPECT_TRUE(shown.value(u"is_focused").toBool());
    EXPECT_EQ(shown.value(u"group").toInteger(), 2);
    // With the panel hidden the second terminal is no longer on screen, although nothing else
    // about it was changed.
    workspace->chrome().setShowTerminal(false);
    EXPECT_FALSE(answer("list_terminals", {}).value(u"terminals")[1][u"is_on_screen"].toBool());
    // For a terminal in the dock these keys are left out altogether instead of being false, as
    // they describe a place in the panel.
    for (const char *key : {"is_on_screen", "is_focused", "group"})
        EXPECT_FALSE(entries[2].toObject().contains(QLatin1String(key))) << key;

    // Without a caller that can be recognised, the key is missing from each entry. A plain false
    // would claim to know that none of them is the caller.
    for (const QJsonObject &arguments : {QJsonObject{}, QJsonObject{{"caller_id", "not an id"}}})
        for (const QJsonValue &entry : answer("list_terminals", arguments).value(u"terminals").toArray())
            EXPECT_FALSE(entry.toObject().contains(u"is_caller"));
}

TEST_F(TerminalToolsTest, TheWholeLongestTextArrives)
{
    TerminalSession *session = started();
    ASSERT_TRUE(session);
    const QString file = pathFor(QStringLiteral("typed"));
    // The shell's cat copies what is typed into a file, so the test can compare bytes instead of
    // what the screen makes of them.
    runInForeground(*session, QStringLiteral("cat > '%1'").arg(file));
    QString text;
    // Rows of 79 letters and a line break stay well below the length that a terminal accepts for
    // one line. The letter changes from row to row, so a lost or swapped row would show.
    for (int line = 0; text.size() < 16384; ++line)
        text += QString(79, QChar(u'a' + line % 26)) + u'\n';
    // The loop stops after 205 rows, at 16400 characters. Cutting to 16383 and adding a line break
    // gives exactly the longest text allowed, and Ctrl-D ends cat's input only at the start of a
    // line.
    text.truncate(16383);
    text += u'\n';
    ASSERT_EQ(text.toUtf8().size(), 16384);
    EXPECT_EQ(send(*session, text, false).value(u"sent_characters").toInteger(), 16384);
    send(*session, QStringLiteral("\u0004"), false);
    // The shell takes the terminal back when cat has ended, and only then is the file complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->isShellInForeground(); }, EventWaits::deadlineMs));
    EXPECT_EQ(readTestFile(file), text.toUtf8());
}

} // namespace
