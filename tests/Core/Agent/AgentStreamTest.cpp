/*
 * Checks the translation between the editor and an agent process that speaks JSON, one object a
 * line: the arguments that start it, the lines written to it and the events read back. Expected
 * values are written out by hand or read from fixture files, then compared with what AgentStream
 * returns. The tests share no state, so their order does not matter. The helpers at the top hold
 * the argument runs that several expected command lines have in common.
 */
#include "Core/Agent/AgentStream.h"

#include "Core/EditorTools/EditorContextTools.h"

#include "AgentEventText.h"
#include "Platform/Json.h"
#include "support/TestFiles.h"
#include "support/ValuePrinting.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace AgentStreamTests {

using Event = AgentEvent;

// The macro has to expand to a string literal, because the compiler joins it to the rest of the
// path.
QString fixtures()
{
    return QStringLiteral(HALVENOR_SOURCE_DIR "/tests/fixtures/agent-streams");
}

// Arguments come back as an ordered list and are compared whole, so a flag moved within this run
// fails the argument cases just as a missing one does.
QStringList opening()
{
    return {"--print", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
            "--include-partial-messages"};
}

// The configuration text comes from AgentStream itself, so the cases using this check where it
// stands among the arguments and which socket it was made for, not what it says.
QStringList mcpArguments(const QString &socket)
{
    return {"--strict-mcp-config", "--mcp-config", AgentStream::mcpConfiguration(socket), "--permission-prompt-tool",
            "mcp__halvenor__request_permission"};
}

// One call of AgentStream::arguments and its full result. Both optionals tell absent from empty:
// std::nullopt leaves the flags out, while an empty string still produces them.
struct StreamArgumentsCase {
    const char *name;
    std::optional<QString> socket;
    std::optional<QString> resuming;
    AgentModelChoice choice;
    AgentTrust trust;
    QStringList expected;
};

TEST(AgentStreamTest, Arguments)
{
    const QString socket = QStringLiteral("/run/user/1000/halvenor-mcp/0123456789ab.sock");
    const QString readOnlyPrompt = AgentStream::systemPrompt(AgentTrust::readOnly);
    const QString inheritedPrompt = AgentStream::systemPrompt(AgentTrust::inherited);
    const QStringList readOnlyStart = opening() + QStringList{"--tools", "Read,Glob,Grep", "--append-system-prompt",
                                                              readOnlyPrompt, "--permission-mode", "manual"};
    const QStringList inheritedStart = opening() + QStringList{"--tools", "default", "--append-system-prompt", inheritedPrompt};
    // The allowed tools travel as one comma-joined argument, so the read-only cases can put
    // "Read,Glob,Grep," straight in front of these rules.
    const QString editorRules = EditorContextTools::permissionRules().join(u',');
    const AgentModelChoice sonnetHigh{QStringLiteral("sonnet"), QStringLiteral("high")};
    // The cases differ by socket and trust. Without a socket the list ends in
    // "--permission-prompts none", since there is nobody to ask; with one, the prompt tool from
    // mcpArguments takes its place. Read-only trust adds its three tools to the allowed list,
    // inherited trust does not, and so has no --allowedTools at all when the socket is missing
    // too.
    const std::vector<StreamArgumentsCase> cases = {
        {"read-only, nothing else", std::nullopt, std::nullopt, {}, AgentTrust::readOnly,
         readOnlyStart + QStringList{"--permission-prompts", "none", "--allowedTools", "Read,Glob,Grep"}},
        {"inherited, no socket: no allowed tools", std::nullopt, std::nullopt, {}, AgentTrust::inherited,
         inheritedStart + QStringList{"--permission-prompts", "none"}},
        {"inherited with a socket: only the editor's read-only tools", socket, std::nullopt, {}, AgentTrust::inherited,
         inheritedStart + mcpArguments(socket) + QStringList{"--allowedTools", editorRules}},
        {"read-only with a socket", socket, std::nullopt, {}, AgentTrust::readOnly,
         readOnlyStart + mcpArguments(socket) + QStringList{"--allowedTools", "Read,Glob,Grep," + editorRules}},
        {"model pair before --resume, both before the MCP arguments", socket, QStringLiteral("sess-1"), sonnetHigh,
         AgentTrust::readOnly,
         readOnlyStart + QStringList{"--model", "sonnet", "--effort", "high", "--resume", "sess-1"} + mcpArguments(socket) +
             QStringList{"--allowedTools", "Read,Glob,Grep," + editorRules}},
        {"an empty session still resumes, an empty socket still connects", QString(), QString(), {}, AgentTrust::inherited,
         inheritedStart + QStringList{"--resume", ""} + mcpArguments(QString()) + QStringList{"--allowedTools", editorRules}},
    };
    for (const StreamArgumentsCase &test : cases)
        EXPECT_EQ(AgentStream::arguments(test.socket, test.resuming, test.choice, test.trust), test.expected) << test.name;
}

TEST(AgentStreamTest, TheSystemPromptsAreTwoParagraphsEach)
{
    for (AgentTrust trust : AgentTrusts::allCases) {
        // One blank line splits the prompt into exactly two parts; a second blank line, even at
        // the very end, would make three.
        const QStringList paragraphs = AgentStream::systemPrompt(trust).split(QStringLiteral("\n\n"));
        ASSERT_EQ(paragraphs.size(), 2);
        EXPECT_TRUE(paragraphs.first().startsWith(QStringLiteral("You are answering inside Halvenor, a Linux code editor, ")));
        EXPECT_FALSE(paragraphs.last().endsWith(u'\n'));
    }
    EXPECT_TRUE(AgentStream::systemPrompt(AgentTrust::inherited).contains(QStringLiteral(" with it \u2014 where Edit")));
    EXPECT_TRUE(AgentStream::systemPrompt(AgentTrust::readOnly).endsWith(QStringLiteral("rather than many small ones.")));
}

TEST(AgentStreamTest, InputLinesAreOneLineEach)
{
    const QByteArray message = AgentStream::userMessage(QStringLiteral("two\nlines \"quoted\""));
    ASSERT_TRUE(message.endsWith('\n'));
    // The line break inside the text must be escaped in the JSON. A raw one would end the line
    // early and split the message in two for a reader that takes a line at a time.
    EXPECT_EQ(message.count('\n'), 1);
    // The closing newline is taken off before parsing. Comparing objects rather than bytes leaves
    // the order of the keys open here, while the interrupt request below is fixed byte for byte.
    EXPECT_EQ(Json::parseObject(message.chopped(1)),
              QJsonDocument::fromJson(R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"two\nlines \"quoted\""}]}})")
                  .object());
    EXPECT_EQ(AgentStream::interruptRequest(QStringLiteral("req-1")),
              QByteArray(R"({"request":{"subtype":"interrupt"},"request_id":"req-1","type":"control_request"})") + '\n');
}

// Each fixture stream beside the events its lines stand for, one a line.
TEST(AgentStreamTest, EveryFixtureLineGivesItsEvent)
{
    const QStringList streams = QDir(fixtures()).entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name);
    // Without this a missing or empty fixture folder would give no streams, and the loop would
    // pass without checking anything.
    ASSERT_GE(streams.size(), 6);
    for (const QString &stream : streams) {
        SCOPED_TRACE(stream.toStdString());
        // replace() edits the string in place, so it works on a copy of the name: "x.jsonl"
        // becomes "x.events" in the same folder.
        const QString expectedPath = fixtures() + u'/' + QString(stream).replace(QStringLiteral(".jsonl"), QStringLiteral(".events"));
        QStringList expected = QString::fromUtf8(readTestFile(expectedPath)).split(u'\n');
        // Splitting "a\nb\n" gives "a", "b" and an empty piece after the last newline. That piece
        // stands for no event and would put the counts one apart.
        if (!expected.isEmpty() && expected.last().isEmpty())
            expected.removeLast();
        const QStringList events = AgentEventText::describeLines(readTestFile(fixtures() + u'/' + stream));
        // Stops here on a mismatch, because the loop below indexes both lists by the same number.
        ASSERT_EQ(events.size(), expected.size());
        for (qsizetype i = 0; i < events.size(); ++i)
            EXPECT_EQ(events.at(i), expected.at(i)) << "line " << i + 1;
    }
}

TEST(AgentStreamTest, SettledBlocksEachGetAFreshIdentifier)
{
    const QByteArray line = R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"a"},{"type":"text","text":"a"}]}})";
    // Both events stay in named variables while the pointers taken from them below are in use.
    const Event firstEvent = AgentStream::event(line);
    const Event secondEvent = AgentStream::event(line);
    const auto *first = firstEvent.as<Event::AssistantSettled>();
    const auto *again = secondEvent.as<Event::AssistantSettled>();
    // as() gives a null pointer when the event is of another case, so this must hold before the
    // blocks are read.
    ASSERT_TRUE(first && again);
    ASSERT_EQ(first->blocks.size(), 2);
    // The two blocks have the same type and text, and the same line is read twice, so nothing in
    // the input could tell them apart: the identifiers have to be made while reading.
    EXPECT_NE(first->blocks.at(0).id, first->blocks.at(1).id);
    EXPECT_NE(first->blocks.at(0).id, again->blocks.at(0).id);
    EXPECT_FALSE(first->blocks.at(0).id.isNull());
    EXPECT_FALSE(first->blocks.at(0).isError);
}

TEST(AgentStreamTest, EventsAreEqualByCaseAndPayload)
{
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ((Event{Event::BlockDelta{1, "a"}}), (Event{Event::BlockDelta{1, "a"}}));
    EXPECT_NE((Event{Event::BlockDelta{1, "a"}}), (Event{Event::BlockDelta{2, "a"}}));
    EXPECT_NE((Event{Event::Interrupted{}}), (Event{Event::Ignored{}}));
    EXPECT_EQ(Event(), (Event{Event::Ignored{}}));
}

TEST(AgentStreamTest, SummariesSortTheKeysAndPrintNumbersShortly)
{
    // Keys come out sorted, whatever their order in the JSON. Texts, numbers and booleans print as
    // "key: value", with true as 1 and false as 0; a null or a nested object prints its key alone,
    // as "none" and "options" do.
    const std::vector<std::pair<const char *, QString>> cases = {
        {R"({"path":"/a/b","line":3,"options":{}})", QStringLiteral("line: 3, options, path: /a/b")},
        {R"({"big":1e300,"third":0.1,"half":-2.5,"whole":4.0,"on":true,"off":false,"none":null})",
         QStringLiteral("big: 1e+300, half: -2.5, none, off: 0, on: 1, third: 0.1, whole: 4")},
        {R"({})", QString()},
    };
    for (const auto &[json, summary] : cases)
        EXPECT_EQ(AgentStream::summarise(QJsonDocument::fromJson(json).object()), summary) << json;
    // A value that is no object has no keys to list and gives an empty text, not an error.
    EXPECT_EQ(AgentStream::summarise(QJsonArray{1, 2}), QString());
    EXPECT_EQ(AgentStream::summarise(QJsonValue()), QString());
    EXPECT_EQ(AgentStream::summarise(QJsonValue(QStringLiteral("text"))), QString());
}

// Long texts are cut by characters as a reader counts them: an emoji family of seven code points
// (eleven UTF-16 units) is one.
TEST(AgentStreamTest, LongTextsAreCutInCharacters)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString ellipsis = QStringLiteral("\u2026");
    // 4000 families are 4000 characters but 44,000 UTF-16 units, so a limit counted in units would
    // cut this text.
    const QString exact = family.repeated(4000);
    EXPECT_EQ(AgentStream::toolResultText(exact), exact);
    // One character over the limit: the first 4000 stay and the ellipsis is added after them, not
    // counted among them.
    EXPECT_EQ(AgentStream::toolResultText(QString(exact + u'x')), exact + ellipsis);
    // The family is character 4000 and must survive whole; a cut by units or code points would
    // break it apart.
    EXPECT_EQ(AgentStream::toolResultText(QString(QString(3999, u'a') + family + QStringLiteral("bc"))),
              QString(3999, u'a') + family + ellipsis);
    // Pieces are joined by a newline whatever their type, and the newline counts: 2000 + 1 + 2000
    // is 4001 characters, so the second piece keeps 1999.
    const QJsonArray pieces{QJsonObject{{"type", "text"}, {"text", QString(2000, u'a')}},
                            QJsonObject{{"type", "other"}, {"text", QString(2000, u'b')}}};
    EXPECT_EQ(AgentStream::toolResultText(pieces), QString(2000, u'a') + u'\n' + QString(1999, u'b') + ellipsis);
    EXPECT_EQ(AgentStream::toolResultText(QJsonArray{1, 2}), QString());
    EXPECT_EQ(AgentStream::toolResultText(QJsonValue(3)), QString());

    // A summary's limit is 200 characters with the key included: "k: " takes 3 and leaves room for
    // 197 families. With 198 the total is 201, and the last one gives way to the ellipsis.
    const QString key = QStringLiteral("k: ");
    EXPECT_EQ(AgentStream::summarise(QJsonObject{{"k", family.repeated(197)}}), key + family.repeated(197));
    EXPECT_EQ(AgentStream::summarise(QJsonObject{{"k", family.repeated(198)}}), key + family.repeated(197) + ellipsis);

    // The same cut reaches a tool result line.
    const QJsonObject line{{"type", "user"},
                           {"message", QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                                      {"content", QString(exact + family)}}}}}}};
    // The content is 4001 characters, hence the cut. The line holds nothing else about the result,
    // so the event's first field is empty and its last is false.
    EXPECT_EQ(AgentStream::event(Json::writeCompact(line)), (Event{Event::ToolResult{std::nullopt, exact + ellipsis, false}}));
}

TEST(AgentStreamTest, BlockKinds)
{
    using Kind = AgentBlock::Kind;
    // Names are matched exactly, case included, and whatever is not recognised falls back to text,
    // as "Tool_use", "image" and an absent type do.
    const std::vector<std::pair<std::optional<QString>, Kind>> cases = {
        {std::nullopt, Kind::text},       {"text", Kind::text},           {"thinking", Kind::thinking},
        {"redacted_thinking", Kind::thinking}, {"tool_use", Kind::toolUse}, {"server_tool_use", Kind::toolUse},
        {"mcp_tool_use", Kind::toolUse},  {"Tool_use", Kind::text},       {"image", Kind::text},
    };
    for (const auto &[type, kind] : cases)
        EXPECT_EQ(AgentStream::kind(type), kind) << type.value_or("absent").toStdString();
}

} // namespace AgentStreamTests
