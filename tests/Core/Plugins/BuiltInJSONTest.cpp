// The JSON plug-in that ships with the program: its three commands on the selection or the
// whole document, each one edit named by the command.

#include "BuiltInPluginFixture.h"

#include "Core/Plugins/PluginEditorTarget.h"

namespace {

// The document in front, recording each edit and the name it was given.
class JsonDocument : public PluginEditorTarget {
public:
    // The tests set and read these directly; the plug-in reaches them only through the overrides
    // below.
    QString text;
    TextRange selected;
    QStringList edits;

    QString pluginDisplayName() const override { return u"data.json"_qs; }
    std::optional<QString> pluginPath() const override { return std::nullopt; }
    QString pluginLanguageID() const override { return u"json"_qs; }
    bool pluginIsReadOnly() const override { return false; }
    QString pluginText() const override { return text; }
    TextRange pluginSelectedRange() const override { return selected; }
    void pluginSelect(TextRange range) override { selected = range; }
    // Applies the edit at once and reports success. The selection is left where it was, so it may
    // no longer fit the new text.
    bool pluginReplace(TextRange range, const QString &with, const QString &actionName) override
    {
        text.replace(range.location, range.length, with);
        edits.append(actionName);
        return true;
    }
};

class BuiltInJSONTest : public BuiltInPluginFixture {
protected:
    void SetUp() override
    {
        BuiltInPluginFixture::SetUp();
        PluginHostHandlers handlers;
        // Hands out a pointer to the fixture's own document, so the runtime must not be used after
        // the fixture is gone.
        handlers.resolveTarget = [this] { return &document; };
        json = shipped(QStringLiteral("JSON"), std::move(handlers));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // runtime without checking it.
        ASSERT_TRUE(json);
    }

    // The command's failure, if any.
    std::optional<QString> run(const QString &commandID, const QString &text, TextRange selected = {})
    {
        // Starts from a clean state on each call, so a test may run several commands and still see
        // only the edits of the last one. The default selection is empty, which makes a command
        // work on the whole text.
        document.text = text;
        document.selected = selected;
        document.edits.clear();
        return json->run(commandID);
    }

    // Declared before the runtime and so destroyed after it, which keeps the pointer given to the
    // runtime valid for its whole life.
    JsonDocument document;
    std::unique_ptr<PluginRuntime> json;
};

TEST_F(BuiltInJSONTest, theCommandsAreTheMenusJSONItems)
{
    QStringList titles;
    for (const PluginRuntime::Command &command : json->commands())
        titles << command.title;
    EXPECT_EQ(json->bundle().manifest.name, u"JSON"_qs);
    EXPECT_EQ(titles, (QStringList{u"Format JSON"_qs, u"Minify JSON"_qs, u"Sort Keys"_qs}));
}

TEST_F(BuiltInJSONTest, eachCommandRewritesTheWholeDocumentAsOneEditKeepingWhatIsWritten)
{
    const QString written = u"{\"b\": [1, 2.50, {}], \"2\": 12345678901234567890, \"a\": {\"é\\u0041\": null, \"c\": []}}\n"_qs;
    const struct {
        const char *id;
        QString title;
        QString result;
    } cases[] = {
        {"format", u"Format JSON"_qs,
         u"{\n  \"b\": [\n    1,\n    2.50,\n    {}\n  ],\n  \"2\": 12345678901234567890,\n  \"a\": {\n    \"é\\u0041\": null,\n    \"c\": []\n  }\n}\n"_qs},
        {"minify", u"Minify JSON"_qs, u"{\"b\":[1,2.50,{}],\"2\":12345678901234567890,\"a\":{\"é\\u0041\":null,\"c\":[]}}\n"_qs},
        {"sortKeys", u"Sort Keys"_qs,
         u"{\n  \"2\": 12345678901234567890,\n  \"a\": {\n    \"c\": [],\n    \"é\\u0041\": null\n  },\n  \"b\": [\n    1,\n    2.50,\n    {}\n  ]\n}\n"_qs},
    };
    // Sorting also lays the text out like formatting and reaches nested objects, where "c" comes
    // before "é", but the order inside arrays stays. The list of edits must hold exactly one
    // title, so a rewrite in several steps would fail.
    for (const auto &c : cases) {
        EXPECT_EQ(run(QString::fromLatin1(c.id), written), std::nullopt) << c.id;
        EXPECT_EQ(document.text, c.result) << c.id;
        EXPECT_EQ(document.edits, QStringList{c.title}) << c.id;
    }
}

TEST_F(BuiltInJSONTest, aSelectionIsRewrittenAlone)
{
    // "let data = " is 11 characters long and the array with its line break is 9, so the range
    // covers just the array. The text around it is not JSON, so the command must read the
    // selection alone.
    EXPECT_EQ(run(u"minify"_qs, u"let data = [ 1,\n 2 ];"_qs, {11, 9}), std::nullopt);
    EXPECT_EQ(document.text, u"let data = [1,2];"_qs);
}

TEST_F(BuiltInJSONTest, textThatIsNotJSONIsLeftAsItWasAndTheFaultIsNamedWithItsPlace)
{
    const struct {
        QString text;
        QString failure;
    } cases[] = {
        {u"{\n  \"a\": 1,\n  b: 2}"_qs, u"Unexpected \"b\", where a key in double quotes should be at line 3, column 3."_qs},
        {u"[1, 2,]"_qs, u"Unexpected \"]\", where a value should be at line 1, column 7."_qs},
        {u"{\"a\": [1}"_qs, u"Unexpected \"}\", where ',' or ']' should follow a value at line 1, column 9."_qs},
        {u"[\"open"_qs, u"A string is not closed or holds a character that must be escaped, where a value should be at line 1, column 2."_qs},
        {u"{} {}"_qs, u"Unexpected \"{\" after the end of the JSON value at line 1, column 4."_qs},
        {QString(), u"The text ends too early, where a value should be at line 1, column 1."_qs},
    };
    // Lines and columns count from 1. In "[1, 2,]" the closing bracket is the seventh character,
    // hence column 7, while an unclosed string is reported at its opening quote. After a failure
    // the text is unchanged and no edit was made.
    for (const auto &c : cases) {
        EXPECT_EQ(run(u"format"_qs, c.text), c.failure);
        EXPECT_EQ(document.text, c.text);
        EXPECT_TRUE(document.edits.isEmpty());
    }
}

TEST_F(BuiltInJSONTest, deeplyNestedArraysAreMinifiedButNotFormatted)
{
    // Minified text grows only with the input, but indenting by two spaces a level would need
    // about 20 billion characters at this depth, so format has to refuse. The leading space gives
    // minify something to remove.
    const QString nested = QString(100'000, u'[') + QString(100'000, u']');
    const std::optional<QString> failure = run(u"format"_qs, u" "_qs + nested);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(u"nested more than 1,000 levels deep"_qs)) << failure->toStdString();
    EXPECT_EQ(run(u"minify"_qs, u" "_qs + nested), std::nullopt);
    EXPECT_EQ(document.text, nested);
}

} // namespace
