/*
 * Checks the choice of a model and an effort in its four uses: arguments for starting an agent,
 * commands for one that runs, the message that opens the picker, and JSON. Both values are
 * optional, and leaving one out means that nothing is said about it. Values go through as written,
 * so the cases hold names in unusual case that must not be normalised.
 */
#include "Core/Agent/AgentModelChoice.h"

#include "Platform/JsonWriter.h"
#include "support/ValuePrinting.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace AgentModelChoiceTests {

using Choice = AgentModelChoice;

// Gives the missing value its full type, so it can stand beside a string in the tables' braces.
std::optional<QString> none()
{
    return std::nullopt;
}

struct ChoiceArgumentsCase {
    const char *name;
    Choice choice;
    QStringList arguments;
};

TEST(AgentModelChoiceTest, Arguments)
{
    // "auto" adds no argument, since a new agent picks its own effort anyway. The comparison is
    // exact: "Auto" is passed on as an ordinary value.
    const std::vector<ChoiceArgumentsCase> cases = {
        {"nothing chosen", {}, {}},
        {"a model alone", {QStringLiteral("opus"), none()}, {"--model", "opus"}},
        {"model pair first", {QStringLiteral("sonnet"), QStringLiteral("high")}, {"--model", "sonnet", "--effort", "high"}},
        {"auto is the agent's own", {none(), QStringLiteral("auto")}, {}},
        {"only exactly auto", {none(), QStringLiteral("Auto")}, {"--effort", "Auto"}},
    };
    for (const ChoiceArgumentsCase &test : cases)
        EXPECT_EQ(test.choice.arguments(), test.arguments) << test.name;
}

struct ChoiceCommandsCase {
    const char *name;
    Choice previous;
    Choice next;
    QStringList commands;
};

TEST(AgentModelChoiceTest, CommandsMoveARunningAgent)
{
    // A command is sent for a value that is set and differs from the previous one. From opus/high
    // to opus/max gives just "/effort max", and a value that went away gives nothing. Unlike at
    // the start, "auto" is sent here, because the running agent may have another effort set.
    const std::vector<ChoiceCommandsCase> cases = {
        {"nothing chosen", {QStringLiteral("opus"), QStringLiteral("high")}, {}, {}},
        {"unchanged", {QStringLiteral("opus"), QStringLiteral("high")}, {QStringLiteral("opus"), QStringLiteral("high")}, {}},
        {"only the effort changed",
         {QStringLiteral("opus"), QStringLiteral("high")},
         {QStringLiteral("opus"), QStringLiteral("max")},
         {"/effort max"}},
        {"a model that went away", {QStringLiteral("opus"), none()}, {}, {}},
        {"both new, auto sent", {}, {QStringLiteral("sonnet[1m]"), QStringLiteral("auto")}, {"/model sonnet[1m]", "/effort auto"}},
        {"case matters", {QStringLiteral("opus"), none()}, {QStringLiteral("Opus"), none()}, {"/model Opus"}},
    };
    for (const ChoiceCommandsCase &test : cases)
        EXPECT_EQ(test.next.commands(test.previous), test.commands) << test.name;
}

TEST(AgentModelChoiceTest, OnlyABareModelOrEffortOpensThePicker)
{
    // Surrounding blanks and case don't matter, but the whole message must be the command. With an
    // argument it goes to the agent, and "/models" is another word.
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("  /MODEL\n"), true}, {QStringLiteral("/Effort"), true},  {QStringLiteral("/model"), true},
        {QStringLiteral("/model opus"), false}, {QStringLiteral("/models"), false}, {QStringLiteral("model"), false},
        {QString(), false},
    };
    for (const auto &[message, opens] : cases)
        EXPECT_EQ(Choice::opensPicker(message), opens) << message.toStdString();
}

TEST(AgentModelChoiceTest, JsonHoldsOnlyWhatIsChosen)
{
    const auto written = [](const Choice &choice) {
        JsonWriter writer(JsonWriter::Layout::compact, false);
        choice.write(writer);
        return writer.take();
    };
    EXPECT_EQ(written(Choice{QStringLiteral("opus"), none()}), R"({"model":"opus"})");
    EXPECT_EQ(written(Choice()), "{}");
    // The quote in the model's name must come out escaped, and the model is written before the
    // effort.
    EXPECT_EQ(written(Choice{QStringLiteral("a\"b"), QStringLiteral("max")}), R"({"model":"a\"b","effort":"max"})");

    // Null and a missing key both mean not chosen, and unknown keys are ignored. A value of the
    // wrong type rejects the whole object, even if the other value could be read.
    const std::vector<std::pair<const char *, std::optional<Choice>>> cases = {
        {R"({})", Choice()},
        {R"({"model":null,"effort":"low","other":3})", Choice{none(), QStringLiteral("low")}},
        {R"({"model":"haiku","effort":"max"})", Choice{QStringLiteral("haiku"), QStringLiteral("max")}},
        {R"({"effort":2})", std::nullopt},
        {R"({"model":["opus"]})", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        const auto read = Choice::fromJson(QJsonDocument::fromJson(json).object());
        EXPECT_EQ(read.has_value(), expected.has_value()) << json;
        // The check above doesn't end the test when it fails, so both sides must be present before
        // they are read.
        if (read && expected) {
            EXPECT_EQ(*read, *expected) << json;
        }
    }
}

} // namespace AgentModelChoiceTests
