/*
 * Feeds single JSON-RPC lines to the service and compares each reply byte for byte, then checks
 * the tool catalogue behind it. A line goes through `handle`; a `tools/call` for a known tool goes
 * on to the fixture's runner, whose answer or failure comes back through a completion and is
 * wrapped as the reply. That runner completes before it returns, which lets `answer` hand the
 * reply straight back. An empty optional stands for a line that gets no reply. The catalogue tests
 * need no service and read the tool list directly, often by position, so the order of the tools
 * matters.
 */
#include "Core/EditorTools/EditorContextTools.h"
#include "Core/EditorTools/MCPService.h"

#include "Platform/Json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <optional>

namespace {

using EditorContextTools::Failure;

// The id is null because no request could be read to take one from. Keys are in alphabetical order
// here and in the other expected replies, which matters in a comparison of bytes.
const QByteArray parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";

// `id` is pasted in as raw JSON, so a string id must bring its own quotes: "1" gives `"id":1`,
// while R"("x")" gives `"id":"x"`.
QByteArray initializeReply(const char *id, const char *version)
{
    // Starting from a QByteArray makes each + append text instead of adding to a pointer.
    // HALVENOR_VERSION is joined to its neighbours as adjacent literals, so it must be defined as
    // a string literal.
    return QByteArray(R"({"id":)") + id
        + R"(,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":")" + version
        + R"(","serverInfo":{"name":"halvenor","version":")" HALVENOR_VERSION R"("}}})";
}

// A service over the real catalogue whose tools answer at once: "open_tabs" with a path,
// "selection" with a failure; every call is counted.
class MCPServiceTest : public ::testing::Test {
protected:
    // Relies on the completion running before `handle` returns, since the callback writes to this
    // function's locals by reference.
    std::optional<QByteArray> answer(const QByteArray &line)
    {
        // Tells a service that completed with no reply from one that never completed; both would
        // leave `reply` empty.
        int completions = 0;
        std::optional<QByteArray> reply;
        service.handle(line, [&](MCPService::Reply result) {
            ++completions;
            reply = std::move(result);
        });
        // Exactly one completion is due even for a line that gets no reply.
        EXPECT_EQ(completions, 1) << line.constData();
        return reply;
    }

    // Rises for failing tools too. Each test gets a fresh fixture, so it starts at zero.
    int toolRuns = 0;
    // The catalogue decides which names exist. This runner would gladly answer "nope" with a path,
    // so the "No such tool" replies show that unknown names are turned away by the service itself.
    MCPService service{EditorContextTools::catalogue(),
                       [this](const QString &name, const QJsonObject &arguments, pid_t, auto completion) {
                           ++toolRuns;
                           if (name == u"selection")
                               return completion(std::unexpected(Failure::noActiveTab()));
                           // Echoes the arguments so a test can see what the service passed on.
                           completion(QJsonObject{{QStringLiteral("path"), QStringLiteral("/tmp/a b/c.txt")},
                                                  {QStringLiteral("arguments"), arguments}});
                       },
                       MCPService::bundleVersion()};
};

// Input that is not a JSON object is a parse error, even a batch holding one good request, and so
// is invalid UTF-8. An object without a string as its method is an invalid request that keeps its
// id, so {"id":3} is answered with id 3. An unknown method gets no reply when the id is absent,
// but gets an error when the id is null. A `tools/call` with a missing or unknown name is answered
// even without an id, using null.
TEST_F(MCPServiceTest, AnswersEveryLineWithItsExactReply)
{
    // Four protocol versions are echoed; an unlisted one, a number or no version at all gets
    // 2025-06-18. Ids must return unchanged: 9223372036854775807 would become 9223372036854775808
    // if it passed through a double. Arguments that are not an object reach the tool as {}. A tool
    // that fails still yields a normal result, with `isError` true and the message inside the
    // content, whereas protocol mistakes use the `error` member.
    const struct {
        // One line without its newline. Rows with \xff or \r use ordinary literals, because a raw
        // literal would keep the backslash as text.
        QByteArray request;
        // `std::nullopt` means nothing is to be sent, which differs from sending an empty line.
        std::optional<QByteArray> reply;
    } cases[] = {
        {"[1,2]", parseError},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", parseError},
        {"42", parseError},
        {"hello", parseError},
        {R"("text")", parseError},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{\"x\":\"\xff\xfe\"}}", parseError},
        {R"({"id":3})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":3,"jsonrpc":"2.0"})"},
        {"{}", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":8,"method":5})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":8,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"frob"})",
         R"({"error":{"code":-32601,"message":"Method not found: frob"},"id":4,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"frob"})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
        {R"({"jsonrpc":"2.0","id":null,"method":"frob"})",
         R"({"error":{"code":-32601,"message":"Method not found: frob"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{}})",
         R"({"error":{"code":-32602,"message":"Missing tool name"},"id":5,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":{}})",
         R"({"error":{"code":-32602,"message":"Missing tool name"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"nope"}})",
         R"({"error":{"code":-32602,"message":"No such tool: nope"},"id":6,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"nope"}})",
         R"({"error":{"code":-32602,"message":"No such tool: nope"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"id":"a","jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":9223372036854775807,"method":"ping"})",
         R"({"id":9223372036854775807,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":-9223372036854775807,"method":"ping"})",
         R"({"id":-9223372036854775807,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":2.5,"method":"ping"})", R"({"id":2.5,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","method":"ping"})", std::nullopt},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", std::nullopt},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\"}\r", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
         initializeReply("1", "2024-11-05")},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
         initializeReply("1", "2025-03-26")},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
         initializeReply("1", "2025-06-18")},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
         initializeReply("1", "2025-11-25")},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-10-07"}})",
         initializeReply("1", "2025-06-18")},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":20250326}})",
         initializeReply("1", "2025-06-18")},
        {R"({"jsonrpc":"2.0","id":"x","method":"initialize"})", initializeReply(R"("x")", "2025-06-18")},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":[]})", initializeReply("1", "2025-06-18")},
        {R"({"jsonrpc":"2.0","id":null,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
         std::nullopt},
        {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"open_tabs","arguments":{"n":1}}})",
         R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\"arguments\":{\"n\":1},\"path\":\"/tmp/a b/c.txt\"}","type":"text"}],"isError":false}})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"open_tabs","arguments":[1]}})",
         R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\"arguments\":{},\"path\":\"/tmp/a b/c.txt\"}","type":"text"}],"isError":false}})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"selection"}})",
         R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"{\"error\":\"This window has no tab in front.\"}","type":"text"}],"isError":true}})"},
    };
    // All rows share one service, and the first pings come before any `initialize`, so they also
    // show that a ping needs no handshake.
    for (const auto &testCase : cases) {
        const std::optional<QByteArray> reply = answer(testCase.request);
        EXPECT_EQ(reply, testCase.reply) << testCase.request.constData();
    }
}

// Leaving out the id silences the reply but not the tool's effects. The null id is treated the
// same way here, for a failing tool as well as a succeeding one.
TEST_F(MCPServiceTest, RunsAToolCalledWithoutAnIdButSendsNothing)
{
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"open_tabs"}})"), std::nullopt);
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":null,"method":"tools/call","params":{"name":"selection"}})"),
              std::nullopt);
    // The count is what proves the tools ran, as the empty replies alone would look the same if
    // they had been skipped.
    EXPECT_EQ(toolRuns, 2);
}

TEST_F(MCPServiceTest, ListsTheFourteenToolsWithExactlyTheirNameDescriptionAndSchema)
{
    const std::optional<QByteArray> reply = answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    // Stops the test here, since the next step dereferences the reply.
    ASSERT_TRUE(reply);
    const auto parsed = Json::parseObject(*reply);
    ASSERT_TRUE(parsed);
    // A reply of the wrong shape turns into an empty array, skips the loop and then fails on the
    // comparison of names.
    const QJsonArray tools = parsed->value(u"result").toObject().value(u"tools").toArray();
    const QStringList expectedNames{
        "open_tabs",  "active_buffer", "selection",      "read_lines",    "tail_lines",
        "find_in_buffer", "open_file", "switch_tab",     "replace_lines", "insert_lines",
        "list_terminals", "read_terminal", "send_to_terminal", "request_permission",
    };
    QStringList names;
    for (qsizetype index = 0; index < tools.size(); ++index) {
        const QJsonObject tool = tools.at(index).toObject();
        names.append(tool.value(u"name").toString());
        // Exactly these keys, which `QJsonObject` returns sorted. The catalogue's `isWrite` is
        // therefore kept out of what clients see.
        EXPECT_EQ(tool.keys(), (QStringList{"description", "inputSchema", "name"}));
        // Matched by position, so the reply has to keep the catalogue's order.
        const EditorContextTools::Tool &listed = EditorContextTools::catalogue().at(index);
        EXPECT_EQ(tool.value(u"description").toString(), listed.description);
        EXPECT_EQ(tool.value(u"inputSchema").toObject(), listed.inputSchema);
    }
    EXPECT_EQ(names, expectedNames);
}

TEST(EditorToolCatalogueTest, SchemasHoldOnlyTypesAndDescriptions)
{
    // An unknown name gives an empty array, which matches none of the schemas below.
    const auto schemaOf = [](const QString &name) {
        for (const EditorContextTools::Tool &tool : EditorContextTools::catalogue())
            if (tool.name == name)
                return Json::writeCompact(tool.inputSchema);
        return QByteArray();
    };
    // A tool without required arguments leaves out the `required` key instead of sending an empty
    // list.
    EXPECT_EQ(schemaOf("open_tabs"), R"({"properties":{},"type":"object"})");
    EXPECT_EQ(schemaOf("selection"), R"({"properties":{},"type":"object"})");
    // Object keys come out sorted, but `required` is an array and keeps its own order, so
    // "tool_name" stays ahead of "input".
    EXPECT_EQ(schemaOf("request_permission"),
              R"({"properties":{"input":{"type":"object"},"tool_name":{"type":"string"}},"required":["tool_name","input"],"type":"object"})");
    // Limits and defaults, such as counting from 1 or reading to the end, are told only in the
    // descriptions; the schema has no keywords for them.
    EXPECT_EQ(schemaOf("read_lines"),
              R"({"properties":{"end_line":{"description":"Last line to read, inclusive. Defaults to the end of the buffer, capped.","type":"integer"},"start_line":{"description":"First line to read, 1-based.","type":"integer"},"tab":{"description":"Which open tab to read: its file path (absolute, or relative to a workspace folder), its file name when that is unambiguous, or the tab id from open_tabs for an unsaved buffer. Omit for the tab currently in front.","type":"string"}},"required":["start_line"],"type":"object"})");

    for (const EditorContextTools::Tool &tool : EditorContextTools::catalogue()) {
        // Its properties carry a type and no description, so the check below would fail on them.
        if (tool.name == u"request_permission")
            continue;
        const QJsonObject properties = tool.inputSchema.value(u"properties").toObject();
        for (const QJsonValue &property : properties)
            EXPECT_EQ(property.toObject().keys(), (QStringList{"description", "type"})) << qPrintable(tool.name);
    }
}

TEST(EditorToolCatalogueTest, DescriptionsCarryTheirDashesQuotesAndLimits)
{
    QHash<QString, EditorContextTools::Tool> byName;
    for (const EditorContextTools::Tool &tool : EditorContextTools::catalogue())
        byName.insert(tool.name, tool);
    // A wrong tool or property name falls through to an empty string, so a typo fails the
    // comparison instead of crashing.
    const auto propertyText = [&](const char *tool, const char *property) {
        return byName.value(QString::fromLatin1(tool))
            .inputSchema.value(u"properties")
            .toObject()
            .value(QLatin1String(property))
            .toObject()
            .value(u"description")
            .toString();
    };
    EXPECT_EQ(byName.value("open_tabs").description,
              QStringLiteral("List the tabs open in this Halvenor window: path, name, language, line count, whether "
                             "each has unsaved edits, and which one is in front. Start here \u2014 every other tool "
                             "names a tab from this list."));
    // The range uses an en dash, U+2013, written as an escape so it cannot be mistaken for a
    // hyphen.
    EXPECT_EQ(propertyText("find_in_buffer", "context_lines"),
              QStringLiteral("Lines of context either side of each match, 0\u201320. Defaults to 2."));
    EXPECT_EQ(propertyText("find_in_buffer", "max_matches"), QStringLiteral("Defaults to 20, capped at 100."));
    EXPECT_EQ(propertyText("tail_lines", "lines"), QStringLiteral("How many lines from the end. Defaults to 100."));
    EXPECT_EQ(propertyText("read_terminal", "lines"),
              QStringLiteral("How many lines from the end. Defaults to 100, capped at 2000."));
    const QString interrupt = byName.value("send_to_terminal").description;
    // The description must show the six characters of the escape, backslash and u0003, and not the
    // control character itself. Building the text from pieces keeps the compiler from reading it
    // as an escape.
    EXPECT_TRUE(interrupt.contains(QString(QChar(u'"')) + QChar(u'\\') + QStringLiteral("u0003") + QChar(u'"')
                                   + QStringLiteral(" interrupts what is running. Never send to your own terminal "
                                                    "(see list_terminals).")));
    // U+2014 is the em dash; a plain hyphen in its place would lower the count.
    EXPECT_EQ(interrupt.count(QChar(0x2014)), 2);
    EXPECT_EQ(byName.value("request_permission").description,
              QStringLiteral("Used by Claude Code's permission system to ask the person at the editor whether a tool "
                             "may run. Not something to call directly."));
    // Follows catalogue order, so adding or moving a tool shifts the entries. The true ones are
    // open_file, switch_tab, replace_lines and insert_lines at positions 6 to 9, and
    // send_to_terminal at 12, counting from 0.
    const QList<bool> writes{false, false, false, false, false, false, true,
                             true,  true,  true,  false, false, true, false};
    QList<bool> actual;
    for (const EditorContextTools::Tool &tool : EditorContextTools::catalogue())
        actual.append(tool.isWrite);
    EXPECT_EQ(actual, writes);
}

// Of the fourteen tools, five are marked as writes, which leaves nine; request_permission is not a
// write either, yet it is left out, giving eight. A false `isWrite` is therefore not enough to be
// approved in advance.
TEST(EditorToolCatalogueTest, PreApprovesTheEightReadOnlyTools)
{
    // Each rule is the prefix mcp__halvenor__ followed by the tool's name, in catalogue order.
    EXPECT_EQ(EditorContextTools::permissionRules(),
              (QStringList{"mcp__halvenor__open_tabs", "mcp__halvenor__active_buffer", "mcp__halvenor__selection",
                           "mcp__halvenor__read_lines", "mcp__halvenor__tail_lines", "mcp__halvenor__find_in_buffer",
                           "mcp__halvenor__list_terminals", "mcp__halvenor__read_terminal"}));
}

} // namespace
