/*
 * Checks how arguments are read out of a tool call's JSON, how a failure is worded for the agent,
 * and how a tool name is routed to the body that runs. The argument readers are tried on plain
 * JSON objects and need no window. The dispatch tests pass `call` a table of small bodies that
 * append the window's `isRunningAgentTool` to `flagsSeen`, so a test can compare the flag during a
 * body with the flag left behind afterwards. Failures are values that compare by content, which
 * lets the tests match a whole `std::unexpected` rather than just its text.
 */
#include "Core/EditorTools/EditorContextTools.h"
#include "Core/EditorTools/EditorContextToolsFailure.h"

#include "Core/Workspace/WorkspaceFixture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

using EditorContextTools::Failure;

// Numbers and strings follow different rules: a JSON number is cut towards zero, while a string
// must be a whole decimal from end to end. So 1.5 written as a string has no value, yet the number
// 12.9 gives 12 and -0.5 gives 0.
TEST(EditorToolArgumentsTest, ReadsIntegersFromNumbersAndWholeDecimalStrings)
{
    // An expected `std::nullopt` means the value is refused. The rows at the edge of 64 bits show
    // that overflow is refused rather than wrapped: 9223372036854775807 is the largest accepted,
    // and one more gives nothing. The number 1e300 needs a range check before conversion, because
    // casting a double that does not fit an integer type is undefined in C++.
    const struct {
        QJsonValue value;
        std::optional<qint64> expected;
    } cases[] = {
        {12, 12},
        {QStringLiteral("12"), 12},
        {QStringLiteral("+12"), 12},
        {QStringLiteral("-12"), -12},
        {QStringLiteral("007"), 7},
        {QStringLiteral(" 12"), std::nullopt},
        {QStringLiteral("12 "), std::nullopt},
        {QStringLiteral("12a"), std::nullopt},
        {QStringLiteral("1.5"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("+-1"), std::nullopt},
        {QStringLiteral("\u0661\u0662"), std::nullopt}, // digits, but not decimal ASCII ones
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {12.9, 12},
        {-3.7, -3},
        {-0.5, 0},
        {1e300, std::nullopt},
        {true, std::nullopt},
        {QJsonValue::Null, std::nullopt},
        {QJsonArray{1}, std::nullopt},
        {QJsonObject{{QStringLiteral("n"), 1}}, std::nullopt},
    };
    for (const auto &testCase : cases) {
        const QJsonObject arguments{{QStringLiteral("n"), testCase.value}};
        // Prints the row's JSON on a mismatch, since the loop would otherwise not say which case
        // failed.
        EXPECT_EQ(EditorContextTools::integer(arguments, u"n"), testCase.expected)
            << Json::writeCompact(arguments).constData();
    }
    // A key that is absent reads the same as one holding an unusable value.
    EXPECT_EQ(EditorContextTools::integer({}, u"n"), std::nullopt);
    // The required form turns that missing value into a failure naming the key. "x" is present
    // here but is no integer, so it is still reported as a missing argument.
    EXPECT_EQ(EditorContextTools::requiredInteger({{QStringLiteral("start_line"), QStringLiteral("x")}}, "start_line"),
              std::unexpected(Failure::missingArgument("start_line")));
}

// No reader converts between types: the number 1 is neither true nor "1".
TEST(EditorToolArgumentsTest, ReadsTextsBooleansAndObjectsOnlyFromTheirOwnJsonType)
{
    // Holds one key per JSON type under test, so each reader can be tried on its own type and on
    // all the others.
    const QJsonObject arguments{
        {QStringLiteral("text"), QStringLiteral("yes")}, {QStringLiteral("number"), 1},
        {QStringLiteral("flag"), true},                  {QStringLiteral("object"), QJsonObject{{"a", 1}}},
        {QStringLiteral("null"), QJsonValue::Null},
    };
    EXPECT_EQ(EditorContextTools::text(arguments, u"text"), QStringLiteral("yes"));
    // "absent" is not in the object, so a wrong type and a missing key are held to the same empty
    // result.
    for (const char16_t *other : {u"number", u"flag", u"object", u"null", u"absent"})
        EXPECT_EQ(EditorContextTools::text(arguments, other), std::nullopt);
    // Compares with true because an optional holding false would also pass a bare truth test.
    EXPECT_EQ(EditorContextTools::boolean(arguments, u"flag"), true);
    for (const char16_t *other : {u"text", u"number", u"object", u"null", u"absent"})
        EXPECT_EQ(EditorContextTools::boolean(arguments, other), std::nullopt);
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces.
    EXPECT_EQ(EditorContextTools::object(arguments, u"object"), (QJsonObject{{"a", 1}}));
    for (const char16_t *other : {u"text", u"number", u"flag", u"null", u"absent"})
        EXPECT_EQ(EditorContextTools::object(arguments, other), std::nullopt);
    EXPECT_EQ(EditorContextTools::requiredText(arguments, "text"), QStringLiteral("yes"));
    EXPECT_EQ(EditorContextTools::requiredText(arguments, "number"), std::unexpected(Failure::missingArgument("number")));
}

// The wording is part of the contract, since several messages tell the agent what to call or do
// next, such as open_tabs after a tab that matches nothing.
TEST(EditorToolFailureTest, SpeaksToTheAgentInItsOwnWords)
{
    using Reason = Failure::Reason;
    // Counts in the text come from the data given: two paths read "2 open tabs", three ids read "3
    // open terminals". The row for text that is too long spells out 16384, so changing
    // `terminalTextLimit` means changing this row too.
    const struct {
        Failure failure;
        QString message;
    } cases[] = {
        {Failure::noSuchTab("notes.md"),
         QStringLiteral("No open tab matches “notes.md”. It may have been closed; call open_tabs for what is open now.")},
        {Failure::ambiguousTab("main.c", {"/a/main.c", "/b/main.c"}),
         QStringLiteral("“main.c” matches 2 open tabs (/a/main.c, /b/main.c). Ask again with a full path.")},
        {Failure::missingArgument("query"), QStringLiteral("Missing required argument “query”.")},
        {Failure::badArgument("start_line", Reason::mustBeOneOrGreater()),
         QStringLiteral("Argument “start_line” must be 1 or greater.")},
        {Failure::badArgument("end_line", Reason::mustNotBeBeforeStartLine()),
         QStringLiteral("Argument “end_line” must not be before start_line.")},
        {Failure::badArgument("start_line", Reason::pastEndOfBuffer(42)),
         QStringLiteral("Argument “start_line” is past the end of a buffer with 42 lines.")},
        {Failure::badArgument("query", Reason::notValidRegularExpression()),
         QStringLiteral("Argument “query” is not a valid regular expression.")},
        {Failure::badArgument("path", Reason::namesEncryptedVault()),
         QStringLiteral("Argument “path” names an encrypted vault, which only a person can open.")},
        {Failure::badArgument("path", Reason::couldNotOpen()),
         QStringLiteral("Argument “path” names something this editor could not open.")},
        {Failure::badArgument("text", Reason::longerThan(EditorContextTools::terminalTextLimit)),
         QStringLiteral("Argument “text” is longer than 16384 bytes.")},
        {Failure::unknownTool("x"), QStringLiteral("No such tool “x”.")},
        {Failure::notEditable("Diff"),
         QStringLiteral("“Diff” cannot be edited: it is read-only, or it is a view the editor generated rather than a "
                        "file.")},
        {Failure::staleRange("a.txt"),
         QStringLiteral("The lines in “a.txt” are not what expected_text said they were. The buffer has changed since "
                        "it was read; read it again before editing.")},
        {Failure::noSuchTerminal("build"),
         QStringLiteral("No open terminal matches “build”. It may have been closed; call list_terminals for what is "
                        "open now.")},
        {Failure::ambiguousTerminal("zsh", {"t1", "t2", "t3"}),
         QStringLiteral("“zsh” matches 3 open terminals (t1, t2, t3). Ask again with its id.")},
        {Failure::terminalNotRunning("server"),
         QStringLiteral("The shell in “server” has exited; restart it before sending it anything.")},
        {Failure::terminalNotReading("server"),
         QStringLiteral("“server” is not reading what is typed; nothing was sent.")},
        {Failure::noActiveTab(), QStringLiteral("This window has no tab in front.")},
        {Failure::noActiveEditor(), QStringLiteral("This window's front tab has no editor on screen yet.")},
        {Failure::editRefused(), QStringLiteral("The editor refused the edit.")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(testCase.failure.message(), testCase.message);
    // Equality has to cover the details and not just the kind of failure. Otherwise tests
    // comparing against a `std::unexpected` would accept the wrong candidates or line count.
    EXPECT_EQ(Failure::ambiguousTab("main.c", {"/a/main.c"}), Failure::ambiguousTab("main.c", {"/a/main.c"}));
    EXPECT_NE(Failure::ambiguousTab("main.c", {"/a/main.c"}), Failure::ambiguousTab("main.c", {"/b/main.c"}));
    EXPECT_NE(Failure::badArgument("start_line", Reason::pastEndOfBuffer(1)),
              Failure::badArgument("start_line", Reason::pastEndOfBuffer(2)));
}

class EditorToolDispatchTest : public WorkspaceFixture {
protected:
    // Bodies that note whether the window counted as running an agent tool while they ran.
    EditorContextTools::Routes recordingBodies()
    {
        // Takes an `expected` so that one helper serves both answers and failures. The inner
        // lambda copies `result`, because that parameter is gone by the time the body is called.
        const auto record = [this](std::expected<QJsonObject, Failure> result) {
            return [this, result](const QJsonObject &, Workspace &window) {
                flagsSeen.append(window.isRunningAgentTool);
                return result;
            };
        };
        return {
            {QStringLiteral("open_tabs"), record(QJsonObject{{QStringLiteral("tabs"), QJsonArray()}})},
            {QStringLiteral("read_lines"), record(std::unexpected(Failure::missingArgument("start_line")))},
            {QStringLiteral("switch_tab"),
             [this](const QJsonObject &, Workspace &window) -> std::expected<QJsonObject, Failure> {
                 // Noted before the throw, or this run would leave no entry. The lambda spells out
                 // its return type because a body that only throws would otherwise deduce void.
                 flagsSeen.append(window.isRunningAgentTool);
                 throw std::runtime_error("a tool that threw");
             }},
            {QStringLiteral("request_permission"), record(QJsonObject{{QStringLiteral("behavior"), QStringLiteral("allow")}})},
        };
    }

    // One entry per body run, in call order.
    QList<bool> flagsSeen;
};

TEST_F(EditorToolDispatchTest, MarksTheWindowForTheToolsLengthAndPutsBackWhatWas)
{
    const EditorContextTools::Routes bodies = recordingBodies();
    // Starting from false shows that the mark is taken off; starting from true shows that the
    // earlier value is restored and not simply cleared.
    for (const bool before : {false, true}) {
        flagsSeen.clear();
        workspace->isRunningAgentTool = before;

        EXPECT_EQ(EditorContextTools::call("open_tabs", {}, *workspace, bodies),
                  (QJsonObject{{QStringLiteral("tabs"), QJsonArray()}}));
        EXPECT_EQ(workspace->isRunningAgentTool, before);
        EXPECT_EQ(EditorContextTools::call("read_lines", {}, *workspace, bodies),
                  std::unexpected(Failure::missingArgument("start_line")));
        EXPECT_EQ(workspace->isRunningAgentTool, before);
        // The exception reaches the caller, so the flag has to be put back while the stack
        // unwinds.
        EXPECT_THROW(EditorContextTools::call("switch_tab", {}, *workspace, bodies), std::runtime_error);
        EXPECT_EQ(workspace->isRunningAgentTool, before);
        // One entry each for the answer, the failure and the throw, all marked whatever the flag
        // was before.
        EXPECT_EQ(flagsSeen, (QList<bool>{true, true, true}));

        // The permission prompt answers once the person has chosen: no mark while it waits.
        EXPECT_TRUE(EditorContextTools::call("request_permission", {}, *workspace, bodies));
        // With `before` true the body sees true, so the flag is left alone here and not forced to
        // false.
        EXPECT_EQ(flagsSeen.last(), before);
        EXPECT_EQ(workspace->isRunningAgentTool, before);
    }
}

TEST_F(EditorToolDispatchTest, AnswersANameWithoutABodyAsAnUnknownTool)
{
    // Without a table of its own, `call` falls back on its default bodies, and this name has none
    // there.
    EXPECT_EQ(EditorContextTools::call("frobnicate", {}, *workspace),
              std::unexpected(Failure::unknownTool("frobnicate")));
    EXPECT_EQ(EditorContextTools::call("frobnicate", {}, *workspace).error().message(),
              QStringLiteral("No such tool “frobnicate”."));
    EXPECT_FALSE(workspace->isRunningAgentTool);
}

} // namespace
