/*
 * Runs small scripts through PluginRuntime and checks what loading, commands, merges, panels,
 * previews and timers give back. Failures reach the caller as text or as fixed nodes, while a
 * failure after an await can only reach the log, because the call has already returned.
 * RecordingEditor keeps the edits a script makes, and the fixture's fetch keeps the settle
 * functions of its promises, so a test decides when the host answers. Timers and late settlements
 * need the Qt event loop, which the tests run by waiting.
 */
#include "Core/Plugins/PluginEditorTarget.h"
#include "Core/Plugins/PluginEventLoop.h"
#include "Core/Plugins/PluginHostBridge.h"
#include "support/EventWaits.h"

#include "PluginScriptFixture.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// An editor that records the edits a script makes.
class RecordingEditor : public PluginEditorTarget {
public:
    QString text = u"hello\nworld"_qs;
    // Covers "hello", so a replaced selection has real text to work on.
    TextRange selected{0, 5};
    QStringList actionNames;

    QString pluginDisplayName() const override { return u"notes.txt"_qs; }
    std::optional<QString> pluginPath() const override { return std::nullopt; }
    QString pluginLanguageID() const override { return u"normal"_qs; }
    bool pluginIsReadOnly() const override { return false; }
    QString pluginText() const override { return text; }
    TextRange pluginSelectedRange() const override { return selected; }
    void pluginSelect(TextRange range) override { selected = range; }
    // Applies the edit without moving the selection, and keeps the undo title. The titles are what
    // the tests read, to tell under which action an edit was made.
    bool pluginReplace(TextRange range, const QString &with, const QString &actionName) override
    {
        text.replace(range.location, range.length, with);
        actionNames.append(actionName);
        return true;
    }
};

class PluginRuntimeTest : public PluginScriptFixture {
protected:
    // Handlers whose `fetch` hands out promises the test settles.
    PluginHostHandlers settledByTest(PluginRuntime *&runtime)
    {
        PluginHostHandlers handlers;
        handlers.networkAllowed = [] { return true; };
        handlers.resolveTarget = [this] { return &m_editor; };
        // The handlers are needed to build the runtime, so they cannot know it yet. They hold a
        // reference to the caller's pointer and follow it when a script fetches: it must be set by
        // then and must live as long as the handlers do.
        handlers.fetch = [this, &runtime](JSContextRef, JSValueRef) {
            PluginEventLoop::Pending pending = runtime->loop().pending();
            m_settles.append(pending.settle);
            return pending.promise;
        };
        return handlers;
    }

    // The pointer passed in has to be declared before the returned runtime, so that it is still
    // there while the runtime is being destroyed.
    std::unique_ptr<PluginRuntime> withHost(const QByteArray &script, PluginRuntime *&raw)
    {
        PluginBundle bundle = bundleWith(script);
        bundle.manifest.hosts = {u"example.com"_qs};
        auto runtime = std::make_unique<PluginRuntime>(bundle, settledByTest(raw));
        // Set before load(), since a script may fetch while it loads.
        raw = runtime.get();
        EXPECT_TRUE(runtime->load().has_value());
        return runtime;
    }

    // Handed to the runtime by address, so the runtime must be gone before the fixture.
    RecordingEditor m_editor;
    // One entry per fetch, in call order. Calling an entry answers that fetch.
    QList<PluginEventLoop::Settle> m_settles;
};

// The command is registered before the throw and must be taken back, so that a plug-in that failed
// to load offers nothing that would run half set up.
TEST_F(PluginRuntimeTest, aTopLevelThrowFailsTheLoadAndLeavesNothingRegistered)
{
    PluginRuntime runtime(bundleWith("halvenor.addCommand(\"a\", \"A\", function () {});\n"
                                     "// nothing here\n"
                                     "throw new Error(\"boom\");\n"));
    const auto outcome = runtime.load();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().description(), u"Error: boom (line 3)"_qs);
    EXPECT_TRUE(runtime.commands().isEmpty());
    EXPECT_EQ(runtime.run(u"a"_qs), u"This plugin no longer registers a command called “a”."_qs);
}

// Anything can be thrown in JavaScript, not just an Error. A plain value is shown as its text, and
// an object whose own toString throws gets a fixed one, so making the message cannot fail in turn.
TEST_F(PluginRuntimeTest, badScriptsFailWithATextNeverACrash)
{
    struct Case {
        QByteArray script;
        QString failure;
    };
    const QList<Case> cases = {
        {"throw 5;", u"5"_qs},
        {"throw null;", u"null"_qs},
        {"throw { toString: function () { throw new Error(\"inner\"); } };", u"unknown JavaScript error"_qs},
        {"function f() { f(); } f();", u"RangeError: Maximum call stack size exceeded."_qs},
        {"import(\"./other.js\").then(function () {}, function (e) { halvenor.log(String(e)); }); nope();", u"ReferenceError: Can't find variable: nope (line 1)"_qs},
    };
    for (const Case &test : cases) {
        PluginRuntime runtime(bundleWith(test.script));
        const auto outcome = runtime.load();
        ASSERT_FALSE(outcome.has_value()) << test.script.constData();
        EXPECT_TRUE(outcome.error().description().startsWith(test.failure.section(u" (line"_qs, 0, 0)))
            << outcome.error().description().toStdString();
        // The full text, place included, is logged as well as returned.
        EXPECT_TRUE(runtime.log().contains(outcome.error().description()));
    }
    // The two bytes are not valid UTF-8, so the file is treated like one that cannot be read.
    // Loading again after a failure gives the same answer.
    PluginRuntime notUtf8(bundleWith("var a = \"\xff\xfe\";"));
    ASSERT_FALSE(notUtf8.load().has_value());
    EXPECT_EQ(notUtf8.load().error().description(), u"The script “main.js” named by manifest.json is missing."_qs);
    // Spaces alone are a valid script, so nothing but the size can be the reason for the refusal.
    PluginRuntime huge(bundleWith(QByteArray(50 * 1024 * 1024, ' ')));
    ASSERT_FALSE(huge.load().has_value());
    EXPECT_EQ(huge.load().error().description(), u"The script “main.js” is larger than 32 MB."_qs);
    auto empty = loaded("");
    EXPECT_TRUE(empty->commands().isEmpty());
    // A script may overwrite the host object and the built-in names. Loading must still succeed,
    // and the new value is what later scripts see: the number 1 in place of the object.
    auto replacer = loaded("halvenor = 1; console = 2; Promise = 3; setTimeout = 4; String = 5;");
    EXPECT_EQ(evaluate(*replacer, u"typeof halvenor"_qs), QVariant(u"number"_qs));
}

TEST_F(PluginRuntimeTest, theConsoleJoinsItsArgumentsIntoTheLog)
{
    // Arguments are turned into text as JavaScript does and joined by one space. The typeof shows
    // that console has no info function, so a script calling it would throw.
    auto runtime = loaded("console.log(\"a\", 1, {}); console.warn(\"w\"); console.error(\"e\");\n"
                          "halvenor.log(typeof console.info);");
    EXPECT_EQ(runtime->log(), QStringList({u"a 1 [object Object]"_qs, u"w"_qs, u"e"_qs, u"undefined"_qs}));
}

TEST_F(PluginRuntimeTest, theLogKeepsTheNewestTwoHundred)
{
    // One entry more than the log holds: "entry 1" falls out, and 2 to 201 are the 200 that stay.
    auto runtime = loaded("for (var i = 1; i <= 201; i++) halvenor.log(\"entry \" + i);");
    ASSERT_EQ(runtime->log().size(), PluginRuntime::mostLogEntries);
    EXPECT_EQ(runtime->log().first(), u"entry 2"_qs);
    EXPECT_EQ(runtime->log().last(), u"entry 201"_qs);
}

TEST_F(PluginRuntimeTest, registeringAnIdAgainReplacesItInPlace)
{
    auto runtime = loaded("halvenor.addCommand(\"a\", \"First\", function () { halvenor.log(\"first\"); });\n"
                          "halvenor.addCommand(\"b\", \"B\", function () {});\n"
                          "halvenor.addCommand(\"a\", \"Second\", function () { halvenor.log(\"second\"); });\n"
                          "halvenor.addCommand(\"\", \"Ignored\", function () {});\n"
                          "halvenor.addCommand(\"c\", \"\", { call: 1 });\n");
    // Five calls leave three commands: the second "a" takes the place of the first, and the empty
    // id is ignored. The empty title of "c" is no reason to refuse it.
    ASSERT_EQ(runtime->commands().size(), 3);
    EXPECT_EQ(runtime->commands()[0].title, u"Second"_qs);
    EXPECT_EQ(runtime->commands()[0].pluginName, u"Sample"_qs);
    EXPECT_EQ(runtime->commands()[1].id, u"b"_qs);
    // No value means that the command ran without failure; a failure would come back as its text.
    EXPECT_EQ(runtime->run(u"a"_qs), std::nullopt);
    EXPECT_EQ(runtime->log().last(), u"second"_qs);
    // A plain object with "call" passes the function test; calling it does nothing.
    EXPECT_EQ(runtime->run(u"c"_qs), std::nullopt);
}

TEST_F(PluginRuntimeTest, aThrowingHandlerFailsWithItsText)
{
    auto runtime = loaded("halvenor.addCommand(\"t\", \"T\", function () { throw new TypeError(\"nope\"); });");
    const std::optional<QString> failure = runtime->run(u"t"_qs);
    ASSERT_TRUE(failure);
    // Only the start is compared, so whatever may follow the place of the error is left open.
    EXPECT_TRUE(failure->startsWith(u"TypeError: nope (line 1)"_qs)) << failure->toStdString();
}

TEST_F(PluginRuntimeTest, aRejectionAfterAHostAwaitIsLoggedNotReturned)
{
    // Declared before the runtime, because the fetch handler refers to this variable for as long
    // as the runtime lives.
    PluginRuntime *raw = nullptr;
    auto runtime = withHost("halvenor.addCommand(\"late\", \"Late\", async function () {\n"
                            "  await halvenor.fetch({ url: \"https://example.com\" });\n"
                            "  try { halvenor.openURL(\"https://example.com\"); } catch (e) { halvenor.log(e.message); }\n"
                            "  halvenor.replaceSelection(\"later\");\n"
                            "  throw new Error(\"too late\");\n"
                            "});\n"
                            "halvenor.addCommand(\"now\", \"Now\", async function () {\n"
                            "  await Promise.resolve();\n"
                            "  halvenor.replaceSelection(\"now\");\n"
                            "});\n",
                            raw);
    // The continuation runs within the same engine call, yet after the handler returned: it
    // is no longer the command.
    EXPECT_EQ(runtime->run(u"now"_qs), std::nullopt);
    // The edit carries the general title "Plugin", not the command's own title "Now".
    EXPECT_EQ(m_editor.actionNames, QStringList({u"Plugin"_qs}));

    // The handler stops at its first await, so the run counts as successful although it will throw
    // later.
    EXPECT_EQ(runtime->run(u"late"_qs), std::nullopt);
    ASSERT_EQ(m_settles.size(), 1);
    // The test answers as the host would, which lets the handler go on with the lines after the
    // await.
    m_settles[0](PluginEventLoop::Result(QVariantMap{{u"status"_qs, 200}}));
    ASSERT_TRUE(waitForLog(*runtime, u"Unhandled error after an await: Error: too late"_qs));
    // Opening a link is tied to the user's action, which ended with the first await. The script
    // catches the refusal, so it goes on to the edit.
    EXPECT_TRUE(runtime->log().contains(u"openURL() must be called directly from a user action."_qs));
    // Editing stays possible after an await: the second entry comes from "late".
    EXPECT_EQ(m_editor.actionNames, QStringList({u"Plugin"_qs, u"Plugin"_qs}));
}

TEST_F(PluginRuntimeTest, mergesRunUnderTheTakeTitles)
{
    auto runtime = loaded("");
    // A reference to the live handlers, so what is set here takes effect although the plug-in is
    // already loaded.
    PluginHostHandlers &handlers = runtime->bridge().handlers();
    handlers.resolveTarget = [this] { return &m_editor; };
    // The empty answer lets openDiff go through, so that its onMerge is kept under the key "k".
    handlers.openVirtual = [](const VirtualSource &, const QString &, const QString &, const std::optional<LanguageDefinition> &) {
        return std::optional<QString>();
    };
    evaluate(*runtime, u"halvenor.openDiff({ key: \"k\", name: \"Diff\", patch: \"\", onMerge: function (block, direction) {\n"
                       u"  halvenor.log(typeof block + \" \" + block + \" \" + direction); halvenor.insert(\"x\"); } })"_qs);
    EXPECT_EQ(runtime->merge(u"k"_qs, 2, u"left"_qs), std::nullopt);
    EXPECT_EQ(runtime->merge(u"k"_qs, 3, u"right"_qs), std::nullopt);
    // The title names the side opposite to the direction: "left" runs as "Take Right" and "right"
    // as "Take Left".
    EXPECT_EQ(m_editor.actionNames, QStringList({u"Take Right"_qs, u"Take Left"_qs}));
    // The block reaches the script as a number, not as text.
    EXPECT_EQ(runtime->log().last(), u"number 3 right"_qs);
    // A key that no diff was opened with is passed over quietly.
    EXPECT_EQ(runtime->merge(u"unknown"_qs, 0, u"left"_qs), std::nullopt);
    // Opening the same key again without onMerge removes the earlier callback, so the merge after
    // it makes no edit and the count stays at two.
    evaluate(*runtime, u"halvenor.openDiff({ key: \"k\", name: \"Diff\", patch: \"\" })"_qs);
    EXPECT_EQ(runtime->merge(u"k"_qs, 2, u"left"_qs), std::nullopt);
    EXPECT_EQ(m_editor.actionNames.size(), 2);
}

// A panel has to give its blocks at once. What cannot be drawn is replaced by nodes that tell the
// user why, so render() always has something to return here.
TEST_F(PluginRuntimeTest, panelRendersFallBackToFixedNodes)
{
    auto runtime = loaded("halvenor.addPanel({ id: \"throws\", title: \"T\", render: function () { throw new Error(\"x\"); } });\n"
                          "halvenor.addPanel({ id: \"promise\", title: \"T\", render: async function () { return []; } });\n"
                          "halvenor.addPanel({ id: \"nothing\", title: \"T\", render: function () {} });\n"
                          "halvenor.addPanel({ id: \"cycle\", title: \"T\", render: function () { var a = []; a.push(a); return a; } });\n"
                          "halvenor.addPanel({ id: \"text\", title: \"T\", symbol: \"no.such.symbol\", render: function () {\n"
                          "  return [{ type: \"text\", text: \"hi\" }]; } });\n");
    // Puts a node into one line, with "# " for a heading, so that a heading and a plain text with
    // the same words do not compare as equal.
    const auto text = [](const PanelNode &node) -> QString {
        if (const auto *heading = std::get_if<PanelNode::Heading>(&node.value))
            return u"# "_qs + heading->text;
        const auto *body = std::get_if<PanelNode::Text>(&node.value);
        return body ? body->text : u"?"_qs;
    };
    const auto texts = [&](const std::vector<PanelNode> &nodes) {
        QStringList made;
        for (const PanelNode &node : nodes)
            made.append(text(node));
        return made;
    };
    EXPECT_EQ(texts(runtime->render(u"gone"_qs)), QStringList({u"This plugin no longer provides a panel called “gone”."_qs}));
    EXPECT_EQ(texts(runtime->render(u"throws"_qs)).first(), u"# Could not draw this panel"_qs);
    EXPECT_EQ(texts(runtime->render(u"promise"_qs)).first(), u"# This panel returned a promise"_qs);
    EXPECT_EQ(texts(runtime->render(u"nothing"_qs)), QStringList({u"Nothing to show."_qs}));
    // The array contains only itself. Reading it has to end, and since it holds no block the panel
    // counts as empty.
    EXPECT_EQ(texts(runtime->render(u"cycle"_qs)), QStringList({u"Nothing to show."_qs}));
    // An unknown symbol does not cost the plug-in its panel: a placeholder is drawn, and the log
    // tells the author.
    EXPECT_EQ(runtime->panels().last().symbol, u"puzzlepiece.extension"_qs);
    EXPECT_TRUE(runtime->log().contains(u"“no.such.symbol” is not a symbol Halvenor knows; using a placeholder."_qs));
}

TEST_F(PluginRuntimeTest, previewRendersFallBackToFixedNodes)
{
    auto runtime = loaded("halvenor.addPreview({ id: \"p\", title: \"P\", extensions: [\".MD\", \"\", \"md\"], languages: [\"MarkDown\"],\n"
                          "  render: function (text) { if (text === \"throw\") throw new Error(\"bad\");\n"
                          "    if (text === \"promise\") return Promise.resolve([]); } });");
    ASSERT_EQ(runtime->previews().size(), 1);
    // The leading dot is dropped, capitals become small and the empty entry is left out, so ".MD",
    // "" and "md" come down to the single "md".
    EXPECT_EQ(runtime->previews()[0].fileExtensions, QSet<QString>({u"md"_qs}));
    EXPECT_EQ(runtime->previews()[0].languageIDs, QSet<QString>({u"markdown"_qs}));
    // A preview that returns nothing stays empty, unlike a panel, which says "Nothing to show."
    EXPECT_TRUE(runtime->renderPreview(u"p"_qs, u"plain"_qs).isEmpty());
    const QList<PreviewNode> thrown = runtime->renderPreview(u"p"_qs, u"throw"_qs);
    ASSERT_EQ(thrown.size(), 2);
    EXPECT_EQ(thrown[0].spans.first().text, u"Could not draw this preview"_qs);
    EXPECT_EQ(thrown[0].source, -1);
    EXPECT_EQ(runtime->renderPreview(u"p"_qs, u"promise"_qs)[0].spans.first().text, u"This preview returned a promise"_qs);
    EXPECT_EQ(runtime->renderPreview(u"q"_qs, {})[0].spans.first().text, u"This plugin no longer provides a preview called “q”."_qs);
}

TEST_F(PluginRuntimeTest, aTimerThatComesDueDuringACallWaitsForItsEnd)
{
    // With no delay given the timer is due at once, but it can only run from the event loop, so
    // the array is still empty when loading ends.
    auto runtime = loaded("var order = []; setTimeout(function () { order.push(\"timer\"); });");
    // Keeps a call into the script open while the events are run. A timer let in here would run in
    // the middle of another script function.
    runtime->enter([&] {
        // Qt runs a nested loop here, as in a modal dialog.
        EventWaits::drainPostedEvents();
        QTest::qWait(20);
        // Numbers come out of JavaScript as doubles, hence the 0.0.
        EXPECT_EQ(evaluate(*runtime, u"order.length"_qs), QVariant(0.0));
    });
    // The timer was held back, not lost: it runs once the outer call has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate(*runtime, u"order.length"_qs).toInt() == 1; }, EventWaits::deadlineMs));
}

TEST_F(PluginRuntimeTest, teardownLeavesNoProtectedValueAndDropsLateSettlements)
{
    // The count covers every runtime in the process, so it is compared with its earlier value and
    // not with zero.
    const long before = ScriptProtectedValue::liveCount();
    // Lives outside the block, so that it can be called when the runtime is gone.
    PluginEventLoop::Settle late;
    {
        // Leaves a command, a repeating timer and a timer far in the future, each holding a script
        // function that the teardown has to release.
        auto runtime = loaded("halvenor.addCommand(\"c\", \"C\", function () {});\n"
                              "setInterval(function () {}, 5); setTimeout(function () {}, 1e6);\n");
        PluginEventLoop::Pending pending = runtime->loop().pending();
        late = pending.settle;
        // The sleep makes it likely that this work is still running when the block ends and the
        // runtime is destroyed.
        runtime->loop().perform([] {
            QThread::msleep(50);
            return PluginEventLoop::Result(u"done"_qs);
        });
        EXPECT_GT(ScriptProtectedValue::liveCount(), before);
    }
    EXPECT_EQ(ScriptProtectedValue::liveCount(), before);
    // Must do nothing: the promise it would settle went with the runtime.
    late(PluginEventLoop::Result(u"after"_qs));
    // Waits for the sleeping work first, so that its result is already posted when the events are
    // drained. Delivering it must not touch the destroyed runtime.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(EventWaits::drainPostedEvents());
}

// The same blocks whichever way the answer is read: through its JSON text, or value by value
// when it has none (a cycle or a throwing getter anywhere in it).
TEST_F(PluginRuntimeTest, panelAnswersWithoutAJsonTextDecodeAsThoseWithOne)
{
    // The three panels differ only at index 1, where the plain one has a 7 that is no block. The
    // others put a cycle or a throwing getter there, so a reader that skips just that entry gives
    // the same nodes for all three.
    auto runtime = loaded(R"(
        const blocks = () => [
            {type: 'heading', text: 'H'}, 7, null, {type: 'text', text: 't', style: 'primary'},
            {type: 'button', id: 'b', title: 'B', enabled: 0, prominent: true, symbol: undefined},
            {type: 'rows', rows: [{title: 'r', badgeTint: 'warning', detail: 5}]}];
        halvenor.addPanel({id: 'plain', title: 'P', render: () => blocks()});
        halvenor.addPanel({id: 'cycle', title: 'C', render: () => { const b = blocks(); b[1] = {self: b}; b[1].self2 = b[1]; return b; }});
        halvenor.addPanel({id: 'getter', title: 'G', render: () => {
            const b = blocks(); Object.defineProperty(b, 1, {get() { throw new Error('no'); }, enumerable: true}); return b; }});
    )");
    const std::vector<PanelNode> plain = runtime->render(u"plain"_qs);
    // Six entries go in; the 7 and the null are skipped without ending the list, which leaves the
    // heading, the text, the button and the rows.
    ASSERT_EQ(plain.size(), 4);
    const auto *button = std::get_if<PanelButton>(&plain[2].value);
    ASSERT_NE(button, nullptr);
    // A value of the wrong type counts as not given, so the button keeps the default, which is
    // enabled.
    EXPECT_TRUE(button->isEnabled) << "a number is no boolean";
    // JSON text leaves out a property that is undefined, so reading value by value has to treat it
    // as missing too.
    EXPECT_FALSE(button->symbol);
    EXPECT_EQ(std::get<PanelNode::Rows>(plain[3].value).rows.first().detail, std::nullopt) << "a number is no string";
    EXPECT_EQ(runtime->render(u"cycle"_qs), plain);
    EXPECT_EQ(runtime->render(u"getter"_qs), plain);
}

} // namespace
