/*
 * Loads small fixed pages from the local server, captures each under a set of options and compares
 * the outcome with the expected text or error. The case table drives one parameterized test: a
 * row's changes are laid over the default options, its path is loaded, and its strings are
 * searched for in the captured text. The selection and selector tests reuse the fixture without a
 * parameter, because they capture one page several times.
 */
#include "WebEnginePageFixture.h"

#include <QJsonObject>

namespace {

// The case table matches this markup piece by piece, so a change here usually needs one there. The
// code element holds two backticks in a row, for instance, so its Markdown fence has to be three
// long.
const QByteArray articlePage = R"html(<!doctype html><html><head><title>Probe</title></head><body>
<nav>Menu Home</nav>
<article>
<h3>Hi</h3>
<p class="lead" style="color:red">a*b_c [x]</p>
<p><code>x``y</code> and <pre>keep *this*
</pre></p>
<p><a href="/next.html" title="t">Next</a> <a href="javascript:alert(1)">J</a> <a href="mailto:a@b.c">Mail</a></p>
<img src="data:image/png;base64,iVBORw0KGgo=" alt="dot"><img src="pics/cat.png" alt="a [cat]">
<ol><li>one</li><li>two<ul><li>inner</li></ul></li><li>three</li></ol>
<table class="t"><tr><td style="color:red" onclick="x()">1</td></tr></table>
<section class="sidebar"><p>Sidebar words</p></section>
<footer>Footer words</footer>
</article>
<p id="outside">Outside the article</p>
</body></html>)html";

// The page's own scripts write part of the content, and try to hand the capture a forged
// answer and to break the helpers it uses; none of that reaches it.
const QByteArray scriptedPage = R"html(<!doctype html><html><head><title>Scripted</title>
<script>
window.__halvenorCapture = { token: 7, result: { text: "forged" } };
JSON.stringify = function () { return "\"forged\""; };
Array.prototype.filter = function () { return []; };
</script></head><body><main><p id="made"></p><script>document.getElementById("made").textContent = "Written by script";</script>
<noscript>No script</noscript></main></body></html>)html";

// Ten thousand elements deep, built by the page's script (the parser stops nesting far sooner)
// and kept out of layout, which has limits of its own.
QByteArray nestedPage()
{
    // The loop hangs each new div inside the last, so "Bottom" ends up in the innermost one while
    // "Top" stays near the body: a capture that stops descending keeps the first and loses the
    // second.
    return R"html(<!doctype html><html><body><p>Top</p><div id="root" style="display:none"></div><script>
let node = document.getElementById("root");
for (let i = 0; i < 10000; ++i) { const child = document.createElement("div"); node.appendChild(child); node = child; }
node.textContent = "Bottom";
</script></body></html>)html";
}

QByteArray hugePage()
{
    // One character past the 2 million that the expected error message names.
    return "<!doctype html><html><body><p>" + QByteArray(2'000'001, 'w') + "</p></body></html>";
}

QJsonObject options(const QJsonObject &changes)
{
    QJsonObject all{{u"include"_qs, u""_qs},     {u"exclude"_qs, u"nav, footer, aside, [role=banner], [role=navigation]"_qs},
                    {u"article"_qs, true},       {u"selection"_qs, false},
                    {u"attribution"_qs, false},  {u"format"_qs, u"markdown"_qs}};
    // insert() replaces the value of a key that is already there, so a change wins over its
    // default; an empty object leaves the defaults as they are.
    for (auto change = changes.begin(); change != changes.end(); ++change)
        all.insert(change.key(), change.value());
    return all;
}

struct CaptureCase {
    const char *name;
    const char *path;
    QJsonObject changes;
    QStringList present;
    QStringList absent;
    // When this is set, the capture has to fail with exactly this text and the two lists are not
    // looked at.
    QString error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CaptureCase; without it a failing row would be printed as raw bytes.
void PrintTo(const CaptureCase &row, std::ostream *out)
{
    *out << row.name;
}

class PageCaptureTest : public WebEnginePageFixture, public ::testing::WithParamInterface<CaptureCase> {
protected:
    void SetUp() override
    {
        WebEnginePageFixture::SetUp();
        server.serve(u"/article.html"_qs, articlePage);
        server.serve(u"/scripted.html"_qs, scriptedPage);
        server.serve(u"/nested.html"_qs, nestedPage());
        server.serve(u"/huge.html"_qs, hugePage());
        server.serve(u"/untitled.html"_qs, "<!doctype html><p>Plain</p>");
    }

    QString port() const { return QString::number(server.serverPort()); }
};

QStringList withPort(QStringList texts, const QString &port)
{
    for (QString &text : texts)
        text.replace(u"PORT"_qs, port);
    return texts;
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits or
// underscores. An exclude change replaces the whole default list: "article > *" no longer names
// nav, yet nothing is left, because the article default still limits the capture to the article.
const CaptureCase captureCases[] = {
    {"markdownOfTheArticle", "/article.html", {},
     {u"### Hi"_qs, u"a\\*b\\_c \\[x\\]"_qs, u"``` x``y ```"_qs, u"\n\n```\nkeep *this*\n```\n\n"_qs,
      u"[Next](<http://127.0.0.1:PORT/next.html>)"_qs, u" J "_qs, u"[Mail](<mailto:a@b.c>)"_qs,
      u"![a \\[cat\\]](<http://127.0.0.1:PORT/pics/cat.png>)"_qs,
      u"1. one\n2. two\n    \n    - inner\n3. three"_qs,
      u"\n\n<table><tbody><tr><td>1</td></tr></tbody></table>\n\n"_qs, u"Sidebar words"_qs},
     {u"Menu"_qs, u"Footer words"_qs, u"javascript"_qs, u"data:"_qs, u"dot"_qs, u"Outside"_qs, u"class"_qs,
      u"style"_qs, u"Source:"_qs},
     {}},
    {"wholeBodyWithoutArticle", "/article.html", {{u"article"_qs, false}}, {u"Outside the article"_qs}, {u"Menu"_qs}, {}},
    {"includeTakesOutermostOnce", "/article.html", {{u"include"_qs, u"article, article h3"_qs}},
     {u"### Hi"_qs}, {u"Outside"_qs}, {}},
    {"includeOfOneSection", "/article.html", {{u"include"_qs, u".sidebar, #outside"_qs}},
     {u"Sidebar words\n\n\n\nOutside the article"_qs}, {u"Hi"_qs}, {}},
    {"includeMatchingNothing", "/article.html", {{u"include"_qs, u"#missing"_qs}}, {}, {},
     u"No sections match the include selector."_qs},
    {"excludeEverything", "/article.html", {{u"exclude"_qs, u"article > *"_qs}}, {}, {},
     u"The extraction is empty. Adjust the section filters."_qs},
    {"htmlWithSource", "/article.html", {{u"format"_qs, u"html"_qs}, {u"attribution"_qs, true}},
     {u"<p>Source: Probe — http://127.0.0.1:PORT/article.html</p>\n<article>"_qs, u"<a href=\"http://127.0.0.1:PORT/next.html\">Next</a>"_qs,
      u"<a>J</a>"_qs, u"<td>1</td>"_qs},
     {u"class="_qs, u"onclick"_qs, u"Menu"_qs, u"data:"_qs}, {}},
    {"markdownWithSource", "/article.html", {{u"attribution"_qs, true}},
     {u"Source: Probe — <http://127.0.0.1:PORT/article.html>\n\n### Hi"_qs}, {}, {}},
    {"pageScriptsReachNothing", "/scripted.html", {}, {u"Written by script"_qs}, {u"forged"_qs, u"No script"_qs}, {}},
    {"untitledPage", "/untitled.html", {{u"attribution"_qs, true}}, {u"Source: Imported page — "_qs, u"Plain"_qs}, {}, {}},
    {"nestingStopsAtDepth100", "/nested.html", {{u"article"_qs, false}}, {u"Top"_qs}, {u"Bottom"_qs}, {}},
    {"hugePageRefused", "/huge.html", {}, {}, {}, u"Extraction exceeds 2 million characters. Select fewer sections."_qs},
};

TEST_P(PageCaptureTest, capturesAsTheOptionsSay)
{
    const CaptureCase &row = GetParam();
    ASSERT_TRUE(load(QString::fromLatin1(row.path)));
    const PageCapture::Outcome outcome = capture(options(row.changes));
    // An error row ends here. The assertion before error() matters, since reading the error of an
    // outcome that holds a value is undefined.
    if (!row.error.isEmpty()) {
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), row.error);
        return;
    }
    ASSERT_TRUE(outcome.has_value()) << outcome.error().toStdString();
    const QString text = outcome->value(u"text"_qs).toString();
    for (const QString &expected : withPort(row.present, port()))
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\nin\n" << text.toStdString();
    for (const QString &unexpected : withPort(row.absent, port()))
        EXPECT_FALSE(text.contains(unexpected)) << unexpected.toStdString() << "\nin\n" << text.toStdString();
    EXPECT_EQ(outcome->value(u"url"_qs).toString(), server.url(QString::fromLatin1(row.path)).toString());
    EXPECT_EQ(outcome->value(u"format"_qs).toString(), row.changes.value(u"format"_qs).toString(u"markdown"_qs));
}

INSTANTIATE_TEST_SUITE_P(Pages, PageCaptureTest, ::testing::ValuesIn(captureCases),
                         [](const auto &info) { return std::string(info.param.name); });

using PageCaptureSelectionTest = PageCaptureTest;

// The alias gives these tests a suite of their own on the same fixture. They run without a
// parameter, so GetParam() cannot be used in them.
TEST_F(PageCaptureSelectionTest, takesOnlyTheSelectionWithExcludeApplied)
{
    ASSERT_TRUE(load(u"/article.html"_qs));
    EXPECT_EQ(capture(options({{u"selection"_qs, true}})), PageCapture::Outcome(std::unexpected(u"Select content in the page first."_qs)));
    runInPage(u"getSelection().selectAllChildren(document.querySelector('article'));"_qs);
    // The include selector names a paragraph outside the selection. Its text must stay out, which
    // shows that the selection takes the place of include, while the default exclude still drops
    // the footer.
    const PageCapture::Outcome outcome = capture(options({{u"selection"_qs, true}, {u"include"_qs, u"#outside"_qs}}));
    ASSERT_TRUE(outcome.has_value()) << outcome.error().toStdString();
    const QString text = outcome->value(u"text"_qs).toString();
    EXPECT_TRUE(text.startsWith(u"### Hi"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Footer words"_qs));
    EXPECT_FALSE(text.contains(u"Outside"_qs));
    EXPECT_EQ(outcome->value(u"title"_qs).toString(), u"Probe"_qs);
}

TEST_F(PageCaptureSelectionTest, anInvalidSelectorFailsWithThePagesOwnText)
{
    ASSERT_TRUE(load(u"/article.html"_qs));
    // "p[" opens an attribute test without naming an attribute, so it does not parse. Only part of
    // the message is compared, as the rest is the browser engine's wording.
    for (const QString key : {u"include"_qs, u"exclude"_qs}) {
        const PageCapture::Outcome outcome = capture(options({{key, u"p["_qs}}));
        ASSERT_FALSE(outcome.has_value()) << key.toStdString();
        EXPECT_TRUE(outcome.error().contains(u"not a valid selector"_qs)) << outcome.error().toStdString();
    }
}

} // namespace
