/*
 * Generates repeatable README-like Markdown and renders it once through the plug-in's script for
 * benches to share. The text is a member initializer of the fixture, so it is complete before the
 * constructor body loads the plug-in into the script context and calls render on it. The first
 * failing step leaves its reason in failure and blocks null, and skipsWithoutMarkdown turns that
 * reason into a skipped benchmark.
 */
#include "MarkdownFixture.h"

#include <QFile>

namespace {

// An unreadable file and an empty one both give an empty string, which the constructor takes as a
// missing plug-in.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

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
    // Steps the seed modulo 2^32 and returns 0 to n - 1, so n must be positive. The shift drops
    // the lowest bits, which repeat with short periods in a generator of this kind. Each draw
    // advances the shared seed, so adding or removing one changes the text after it.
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
    // The size is checked only between sections, so the text ends with a whole section and can run
    // past bytes; zero gives an empty text.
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
            // The bound is drawn anew at each check: items 1 to 3 pass with any draw, item 4 needs
            // a 1 or 2, item 5 needs a 2 and item 6 never passes, so the list has three to five
            // items.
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

MarkdownFixture::MarkdownFixture()
{
    const QString plugin = fileText(QStringLiteral(HALVENOR_BUILTIN_PLUGINS_DIR "/Markdown.halvenorplugin/main.js"));
    if (plugin.isEmpty()) {
        failure = QStringLiteral("the built-in Markdown plug-in is missing: build the halvenor_builtin_plugins target");
        return;
    }
    // The plug-in declares its preview to the host object; its render function becomes a global.
    if (!script.evaluate(QStringLiteral("var halvenor = {addPreview: function (p) { this.preview = p; }};"))
        || !script.evaluate(plugin) || !script.evaluate(QStringLiteral("var render = halvenor.preview.render;"))) {
        failure = QStringLiteral("the built-in Markdown plug-in did not load");
        return;
    }
    // The result of call is not protected from garbage collection, so it goes to keep once it is
    // known to be non-null.
    blocks = script.call("render", text);
    if (!blocks)
        failure = QStringLiteral("the plug-in's render function threw");
    else
        script.keep(blocks);
}

MarkdownFixture &markdownFixture()
{
    // Built on the first call, whose caller waits for the rendering; a failure is remembered, not
    // retried.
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
