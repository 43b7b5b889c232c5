// Decoding the blocks a Markdown preview plug-in hands back, beside the time the plug-in itself
// takes to make them with markdown-it in the same bare JavaScriptCore context: the decoding runs
// on the main thread after the plug-in's render function, and should cost a small part of it.
// Also the answers that once froze the window: a sparse array of 2^31 - 1 elements and a
// paragraph of ten million spans.
//
// markdown-it comes from bench/preview-markdown (`npm ci` there; bench/preview-decode does it).

#include "Core/Preview/PreviewNode.h"

#include <QFile>

#include <JavaScriptCore/JavaScript.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

// A bare context holding the markdown-it bundle and the plug-in's render function.
class MarkdownPluginContext {
public:
    MarkdownPluginContext() : m_context(JSGlobalContextCreate(nullptr)) {}
    ~MarkdownPluginContext()
    {
        for (JSValueRef value : m_kept)
            JSValueUnprotect(m_context, value);
        JSGlobalContextRelease(m_context);
    }
    MarkdownPluginContext(const MarkdownPluginContext &) = delete;
    MarkdownPluginContext &operator=(const MarkdownPluginContext &) = delete;

    JSContextRef context() const { return m_context; }

    // The value the script ends with, kept alive with the context; null when it threw.
    JSValueRef evaluate(const QString &script)
    {
        JSStringRef source = scriptString(script);
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(m_context, source, nullptr, nullptr, 1, &exception);
        JSStringRelease(source);
        return exception ? nullptr : keep(value);
    }

    // `name`(text) of a global function; null when it threw.
    JSValueRef call(const char *name, const QString &text)
    {
        JSStringRef functionName = JSStringCreateWithUTF8CString(name);
        JSValueRef function = JSObjectGetProperty(m_context, JSContextGetGlobalObject(m_context), functionName, nullptr);
        JSStringRelease(functionName);
        JSStringRef argumentString = scriptString(text);
        JSValueRef argument = JSValueMakeString(m_context, argumentString);
        JSStringRelease(argumentString);
        JSValueRef exception = nullptr;
        JSValueRef value = JSObjectCallAsFunction(m_context, JSValueToObject(m_context, function, nullptr), nullptr, 1,
                                                  &argument, &exception);
        return exception ? nullptr : value;
    }

    JSValueRef keep(JSValueRef value)
    {
        JSValueProtect(m_context, value);
        m_kept.push_back(value);
        return value;
    }

private:
    static JSStringRef scriptString(const QString &text)
    {
        return JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()), size_t(text.size()));
    }

    JSGlobalContextRef m_context;
    std::vector<JSValueRef> m_kept;
};

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// README-like Markdown, generated the same on every run: sections of a heading, paragraphs with
// emphasis, code, links and struck text, bulleted and task lists with nested items, and now and
// then fenced code, a table, a quote, a numbered list and a rule. 423 KB make about 1,600
// top-level blocks.
QString readmeText(qsizetype bytes)
{
    static const char *const words[] = {
        "editor", "file", "window", "preview", "plugin", "render", "the", "a", "of", "and", "with", "when",
        "settings", "folder", "terminal", "search", "replace", "session", "theme", "text", "line", "column",
        "opens", "saves", "keeps", "shows", "draws", "reads", "writes", "every", "each", "its", "from", "into",
        "quickly", "safely", "later", "again", "before", "after", "markdown", "table", "code", "block",
        "build", "test", "install", "package", "option", "value", "default", "user", "path", "name"};
    constexpr int wordCount = int(std::size(words));
    quint32 seed = 20261218;
    const auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };
    const auto sentence = [&](int count) {
        QString text;
        for (int i = 0; i < count; ++i) {
            const QString word = QString::fromLatin1(words[next(wordCount)]);
            if (i > 0)
                text += u' ';
            switch (next(24)) {
            case 0: text += u"**" + word + u"**"; break;
            case 1: text += u'*' + word + u'*'; break;
            case 2: text += u'`' + word + u"()`"; break;
            case 3: text += u'[' + word + u"](https://example.com/docs/" + word + u".html)"; break;
            case 4: text += u"~~" + word + u"~~"; break;
            default: text += word;
            }
        }
        return text;
    };
    QString text;
    for (int section = 1; text.size() < bytes; ++section) {
        text += QStringLiteral("## Section %1: %2\n\n").arg(section).arg(sentence(3));
        for (int p = next(3); p >= 0; --p)
            text += sentence(17 + next(20)) + u".\n" + sentence(5 + next(13)) + u".\n\n";
        for (int item = 3 + next(4); item > 0; --item) {
            text += (next(4) == 0 ? (next(2) ? u"- [x] " : u"- [ ] ") : u"- ") + sentence(4 + next(10)) + u'\n';
            if (next(5) == 0)
                text += u"  - " + sentence(3 + next(6)) + u"\n  - " + sentence(3 + next(6)) + u'\n';
        }
        text += u'\n';
        switch (next(6)) {
        case 0:
            text += u"```cpp\n";
            for (int line = 4 + next(10); line > 0; --line)
                text += QStringLiteral("auto value%1 = compute(%2, \"%3\");\n").arg(line).arg(next(1000)).arg(words[next(wordCount)]);
            text += u"```\n\n";
            break;
        case 1:
            text += u"| Option | Default | Meaning |\n| --- | --- | --- |\n";
            for (int row = 3 + next(4); row > 0; --row)
                text += u"| `" + QString::fromLatin1(words[next(wordCount)]) + u"` | " + QString::number(next(100))
                    + u" | " + sentence(4 + next(8)) + u" |\n";
            text += u'\n';
            break;
        case 2:
            text += u"> " + sentence(15 + next(20)) + u"\n> " + sentence(10 + next(10)) + u"\n\n";
            break;
        case 3:
            for (int item = 1; item <= 3 + next(3); ++item)
                text += QString::number(item) + u". " + sentence(5 + next(10)) + u'\n';
            text += u"\n---\n\n";
            break;
        default:
            text += sentence(12 + next(16)) + u".\n\n";
        }
    }
    return text;
}

constexpr qsizetype readmeBytes = 423 * 1024;

struct MarkdownFixture {
    MarkdownPluginContext script;
    QString text = readmeText(readmeBytes);
    JSValueRef blocks = nullptr;
    QString failure;

    MarkdownFixture()
    {
        const QString bundle = fileText(QStringLiteral(HALVENOR_PREVIEW_MARKDOWN "/node_modules/markdown-it/dist/markdown-it.js"));
        if (bundle.isEmpty()) {
            failure = QStringLiteral("markdown-it is missing: run `npm ci` in bench/preview-markdown");
            return;
        }
        if (!script.evaluate(bundle) || !script.evaluate(fileText(QStringLiteral(HALVENOR_PREVIEW_MARKDOWN "/plugin.js")))) {
            failure = QStringLiteral("markdown-it or the plug-in's script did not load");
            return;
        }
        blocks = script.call("render", text);
        if (!blocks)
            failure = QStringLiteral("the plug-in's render function threw");
        else
            script.keep(blocks);
    }
};

MarkdownFixture &markdownFixture()
{
    static MarkdownFixture fixture;
    return fixture;
}

bool skipsWithoutMarkdown(benchmark::State &state)
{
    const MarkdownFixture &fixture = markdownFixture();
    if (fixture.failure.isEmpty())
        return false;
    state.SkipWithError(fixture.failure.toStdString().c_str());
    return true;
}

double secondsOf(auto &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plug-in's render function: markdown-it's parse and the block objects made of its tokens.
void BM_MarkdownPluginRender(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    MarkdownFixture &fixture = markdownFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.script.call("render", fixture.text));
    state.SetBytesProcessed(state.iterations() * fixture.text.toUtf8().size());
}
BENCHMARK(BM_MarkdownPluginRender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// markdown-it's own HTML rendering of the same text, for scale.
void BM_MarkdownItHtml(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    MarkdownFixture &fixture = markdownFixture();
    fixture.script.evaluate(QStringLiteral("function html(text) { return markdown.render(text); }"));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.script.call("html", fixture.text));
}
BENCHMARK(BM_MarkdownItHtml)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Decoding the plug-in's blocks, with the render function timed in the same iterations:
// "render_ms" and "ratio" (decoding over rendering) beside the decoding time.
void BM_DecodeMarkdownBlocks(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    MarkdownFixture &fixture = markdownFixture();
    double renderSeconds = 0;
    double decodeSeconds = 0;
    qsizetype blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        renderSeconds += secondsOf([&] { benchmark::DoNotOptimize(fixture.script.call("render", fixture.text)); });
        state.ResumeTiming();
        decodeSeconds += secondsOf([&] { blocks = PreviewNode::nodes(fixture.script.context(), fixture.blocks, 0).size(); });
    }
    const double iterations = double(state.iterations());
    state.counters["blocks"] = double(blocks);
    state.counters["decode_ms"] = decodeSeconds / iterations * 1e3;
    state.counters["render_ms"] = renderSeconds / iterations * 1e3;
    state.counters["ratio"] = decodeSeconds / renderSeconds;
}
BENCHMARK(BM_DecodeMarkdownBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void decodeScriptAnswer(benchmark::State &state, const char *script)
{
    MarkdownPluginContext context;
    const JSValueRef answer = context.evaluate(QString::fromUtf8(script));
    if (!answer) {
        state.SkipWithError("the answer's script threw");
        return;
    }
    qsizetype blocks = 0;
    for (auto _ : state)
        blocks = PreviewNode::nodes(context.context(), answer, 0).size();
    state.counters["blocks"] = double(blocks);
}

// new Array(2 ** 31 - 1): its first 100,000 holes are read, and no more.
void BM_DecodeSparseArray(benchmark::State &state)
{
    decodeScriptAnswer(state, "var a = new Array(2 ** 31 - 1); a[0] = {type: 'rule'}; a");
}
BENCHMARK(BM_DecodeSparseArray)->Unit(benchmark::kMillisecond);

// One paragraph of ten million spans: its first 100,000 are read.
void BM_DecodeTenMillionSpans(benchmark::State &state)
{
    decodeScriptAnswer(state, "[{type: 'paragraph', spans: new Array(10000000).fill({text: 'a', bold: true})}]");
}
BENCHMARK(BM_DecodeTenMillionSpans)->Unit(benchmark::kMillisecond);

} // namespace
