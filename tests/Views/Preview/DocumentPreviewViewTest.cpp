// The document preview of an editor pane, over a real window model and its panes, rendered by
// the "probe" preview: the document's text, evaluated, is the render function's answer.

#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginCaretSignal.h"
#include "Core/Preview/PreviewAnchor.h"
#include "Editor/CodeTextView.h"
#include "Platform/NotificationHub.h"
#include "Views/Preview/DocumentPreviewView.h"
#include "Views/Preview/PreviewDocumentView.h"
#include "Views/Preview/PreviewFigureScroller.h"
#include "Views/Preview/PreviewFigureView.h"
#include "Views/Preview/PreviewTextView.h"
#include "Core/Workspace/TextChangeDebounce.h"
#include "support/ScriptPreviewSource.h"

#include "../EditorAreaFixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QScrollBar>
#include <QtTest/QTest>

namespace {

// The URLs handed to the desktop, in place of a browser or mail program.
class PaneUrlCatcher : public QObject {
    Q_OBJECT

public:
    // QDesktopServices keeps its handlers for the whole process, one for a scheme, so while this
    // object lives it catches what any code opens under these schemes. The handler is found by the
    // name "open", so that method has to stay a slot of that name.
    PaneUrlCatcher()
    {
        for (const char *scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~PaneUrlCatcher() override
    {
        // Takes the handlers back, so that a later test in the same process does not have its URLs
        // sent here.
        for (const char *scheme : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }

private:
    // Holds more than the web and mail schemes the links may use: "ftp" and "file" are here so
    // that a link wrongly passed to the desktop lands in `opened` and fails the comparison there,
    // and starts no program.
    static constexpr const char *schemes[] = {"http", "https", "mailto", "ftp", "file"};
};

// A time the test moves by hand for a preview's pause after typing.
struct SteppedTime {
    qint64 now = 0;
    // The moment the pause runs out, on the same scale as `now`; -1 while nothing is scheduled.
    qint64 due = -1;
    TextChangeDebounce *pause = nullptr;

    // Replaces both the clock the debounce reads and the timer it sets. A negative delay cancels,
    // and any other is counted from the present moment: a delay of 350 asked for at 200 makes
    // `due` 550.
    void drive(TextChangeDebounce &debounce)
    {
        pause = &debounce;
        debounce.replaceTime([this] { return now; }, [this](qint64 delay) { due = delay < 0 ? -1 : now + delay; });
    }
    // Fires at most once however far the time jumps. Call `drive` first, since `pause` is null
    // until then.
    void advanceTo(qint64 ms)
    {
        now = ms;
        if (due >= 0 && now >= due) {
            // Cleared before firing, so that a pause scheduled from within `fire` keeps its new
            // `due`.
            due = -1;
            pause->fire();
        }
    }
};

class DocumentPreviewViewTest : public EditorAreaFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because `workspace` is used right after it. A probe that
        // failed to load stops the test here with its own message, where the tests would otherwise
        // fail on missing previews.
        EditorAreaFixture::SetUp();
        ASSERT_TRUE(probe->loadError().isEmpty()) << probe->loadError().toStdString();
        workspace->plugins().setPreviewSources({probe.get()});
    }

    void TearDown() override
    {
        // The views go first, while their preview source still exists. Then the plug-in manager
        // lets go of the bare pointer to `probe`, which this fixture owns and destroys only after
        // TearDown.
        area.reset();
        workspace->plugins().setPreviewSources({});
        EditorAreaFixture::TearDown();
    }

    // `name` (a ".probe" file) holding `text`, shown in the active pane in `mode`.
    EditorDocument &shown(const QString &name, const QString &text, PreviewMode mode)
    {
        // The order matters: the mode is set on the workspace and goes to its active document, so
        // the document has to be selected and settled before it. The last `settle` lets the pane
        // catch up before the caller asks for its preview.
        EditorDocument &document = file(name, text);
        workspace->select(document);
        settle();
        workspace->setPreviewMode(mode);
        settle();
        return document;
    }

    DocumentPreviewView *preview()
    {
        // Null both without an active pane and when that pane shows its text alone, which some
        // tests check for.
        EditorPaneView *active = pane(workspace->activeGroupIndex());
        return active ? active->preview() : nullptr;
    }

    // Types at the end of the text, into the comment that ends every probe document here.
    void type(const QString &text)
    {
        EditorSession *session = pane(workspace->activeGroupIndex())->hostedSession();
        // The empty range at the very end puts the caret after the closing "//". The document
        // changes and its pause starts, while the evaluated answer stays as it was.
        session->textView()->setSelectedRange({session->document().textStorage().length(), 0});
        session->textView()->insertText(text);
    }

    static QString paragraph(const QString &text)
    {
        // The text goes unescaped into a single-quoted script string, so it must hold no quote,
        // backslash or line break. For "one" the result is [{type: 'paragraph', spans: [{text:
        // 'one'}]}] // and the open comment swallows whatever `type` adds on that line.
        return QStringLiteral("[{type: 'paragraph', spans: [{text: '%1'}]}] //").arg(text);
    }

    static QString firstText(const QList<PreviewNode> &nodes)
    {
        // An answer without blocks, or whose first block has no spans, gives an empty string, so a
        // comparison fails instead of reading past the end.
        return nodes.isEmpty() || nodes.first().spans.isEmpty() ? QString() : nodes.first().spans.first().text;
    }

    std::unique_ptr<ScriptPreviewSource> probe = ScriptPreviewSource::probe();
};

TEST_F(DocumentPreviewViewTest, TheNewPreviewComesAPauseAfterTheLastEditAndOnlyForItsOwnDocument)
{
    EditorDocument &notes = shown(QStringLiteral("notes.probe"), paragraph(QStringLiteral("first")), PreviewMode::sideBySide);
    DocumentPreviewView *side = preview();
    ASSERT_TRUE(side);
    EXPECT_EQ(side->document(), &notes);
    EXPECT_EQ(firstText(side->nodes()), QStringLiteral("first"));
    // Opening the preview has already rendered, so the counts below are taken relative to this
    // one.
    const int rendered = probe->renderCount();
    SteppedTime time;
    time.drive(side->textPause());

    // Typing: no rendering while the keys come, one a pause after the last.
    type(QStringLiteral("a"));
    time.advanceTo(200);
    type(QStringLiteral("b"));
    // The "b" typed at 200 moves the rendering to 200 + 350 = 550. One millisecond earlier the
    // count must still be the old one, which also shows that the "a" typed at 0 no longer has a
    // moment of its own at 350.
    time.advanceTo(549);
    EXPECT_EQ(probe->renderCount(), rendered);
    time.advanceTo(550);
    EXPECT_EQ(probe->renderCount(), rendered + 1);

    // Another document's typing, here or in another window, neither starts nor holds it back.
    EditorDocument &other = file(QStringLiteral("other.probe"), paragraph(QStringLiteral("other")));
    emit NotificationHub::shared().documentTextChanged(&other);
    // The pause fired at 550 and nothing was typed here since, so a pending one could only come
    // from the other document's change.
    EXPECT_FALSE(side->textPause().isPending());
    type(QStringLiteral("c"));
    time.advanceTo(600);
    emit NotificationHub::shared().documentTextChanged(&other);
    time.advanceTo(950);
    EXPECT_EQ(probe->renderCount(), rendered + 2);

    // A refresh of plug-in panels renders at once.
    emit NotificationHub::shared().pluginPanelsNeedRefresh();
    // The time has not moved since the last check, so this rendering cannot have come through the
    // pause.
    EXPECT_EQ(probe->renderCount(), rendered + 3);
}

TEST_F(DocumentPreviewViewTest, SideBySideKeepsItsViewForTheNextTabAndPreviewModeMakesANewOne)
{
    EditorDocument &first = shown(QStringLiteral("first.probe"), paragraph(QStringLiteral("one")), PreviewMode::sideBySide);
    EditorDocument &second = file(QStringLiteral("second.probe"), paragraph(QStringLiteral("two")));
    workspace->select(second);
    settle();
    workspace->setPreviewMode(PreviewMode::sideBySide);
    settle();
    // A QPointer turns null when its view is deleted, which lets the end of the test ask whether
    // the view is gone.
    QPointer<DocumentPreviewView> side = preview();
    ASSERT_TRUE(side);
    EXPECT_EQ(side->document(), &second);
    EXPECT_EQ(firstText(side->nodes()), QStringLiteral("two"));

    workspace->select(first);
    settle();
    // The same view object is pointed at the other document. Its nodes must change with it, or the
    // pane would show the text of one tab beside the preview of another.
    EXPECT_EQ(preview(), side.data());
    EXPECT_EQ(side->document(), &first);
    EXPECT_EQ(firstText(side->nodes()), QStringLiteral("one"));

    workspace->setPreviewMode(PreviewMode::preview);
    settle();
    QPointer<DocumentPreviewView> alone = preview();
    ASSERT_TRUE(alone);
    EXPECT_NE(alone.data(), side.data());
    workspace->select(second);
    settle();
    workspace->setPreviewMode(PreviewMode::preview);
    settle();
    EXPECT_NE(preview(), alone.data()) << "each document gets a preview of its own";
    EXPECT_EQ(preview()->document(), &second);
    // Objects given to deleteLater can outlast ordinary event processing, so their deletion is
    // delivered here by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(side) << "the side preview went with its mode";
}

// The document is made before its kind is previewed but is not selected until afterwards, so it
// has no mode of its own yet and takes the one chosen for the other ".probe" file. The test with
// the "earlier" document is the counterpart: there the document was already shown as source.
TEST_F(DocumentPreviewViewTest, ADocumentFirstShownAfterItsKindWasPreviewedOpensInThatMode)
{
    EditorDocument &waiting = file(QStringLiteral("waiting.probe"), paragraph(QStringLiteral("waiting")));
    shown(QStringLiteral("first.probe"), paragraph(QStringLiteral("one")), PreviewMode::preview);

    workspace->select(waiting);
    settle();

    EXPECT_EQ(workspace->activePreviewMode(), PreviewMode::preview);
    ASSERT_NE(preview(), nullptr) << "the pane shows the mode its document is in";
    EXPECT_EQ(preview()->document(), &waiting);
    EXPECT_EQ(firstText(preview()->nodes()), QStringLiteral("waiting"));
}

TEST_F(DocumentPreviewViewTest, ARestoredPreviewShowsOnceItsPluginHasLoaded)
{
    // Takes away what SetUp registered, so that the document is opened at a time when nothing can
    // draw it.
    workspace->plugins().setPreviewSources({});
    EditorDocument &restored = file(QStringLiteral("restored.probe"), paragraph(QStringLiteral("restored")));
    workspace->select(restored);
    settle();
    // As the last session left it, before any plug-in could draw it.
    restored.session(workspace->activeGroupID())->setPreviewMode(PreviewMode::preview);
    settle();
    // The session is in preview mode by now, but with no source to draw it the pane stays with the
    // text. The mode is kept and not reset, which is what lets the preview appear below.
    ASSERT_EQ(preview(), nullptr);

    workspace->plugins().setPreviewSources({probe.get()});
    // Has to come after the sources are set, since it is the loaded ones that it opens previews
    // for.
    workspace->openPreviewsOfLoadedPlugins();
    settle();

    EXPECT_EQ(workspace->activePreviewMode(), PreviewMode::preview);
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(firstText(preview()->nodes()), QStringLiteral("restored"));
}

TEST_F(DocumentPreviewViewTest, ADocumentShownBeforeItsKindWasPreviewedKeepsItsMode)
{
    EditorDocument &earlier = shown(QStringLiteral("earlier.probe"), paragraph(QStringLiteral("earlier")), PreviewMode::source);
    shown(QStringLiteral("first.probe"), paragraph(QStringLiteral("one")), PreviewMode::preview);

    workspace->select(earlier);
    settle();

    EXPECT_EQ(workspace->activePreviewMode(), PreviewMode::source);
    EXPECT_EQ(preview(), nullptr);
}

TEST_F(DocumentPreviewViewTest, WhatEveryAnswerShows)
{
    // The first two rows expect a notice of two blocks, a heading and a paragraph. The others
    // leave both texts empty: a wrong kind of value, a list with bad entries and a proxy that
    // throws when read are answers without a notice.
    const struct {
        const char *text;
        const char *heading; // "" when the first block is no heading
        const char *paragraph; // what the paragraph after it holds; "" for no blocks at all
    } rows[] = {
        {"throw new Error('boom')", "Could not draw this preview", "boom"},
        {"Promise.resolve([])", "This preview returned a promise",
         "render(text) has to return nodes, not a promise. A preview is drawn from the text it was handed."},
        {"[]", "", ""},
        {"42", "", ""},
        {"'text'", "", ""},
        {"({type: 'paragraph', spans: [{text: 'x'}]})", "", ""},
        {"null", "", ""},
        {"undefined", "", ""},
        {"[1, 'x', null, {type: 'nope'}, {type: 'heading', level: 'a', spans: 5, source: 3}]", "", ""},
        {"new Proxy([], {get() { throw new Error('trap'); }})", "", ""},
    };
    for (const auto &row : rows) {
        const QString text = QString::fromLatin1(row.text);
        // The pointer difference is the row's index, so each row gets a file of its own, from
        // "answer0.probe" on. It needs `row` to be a reference into the array; a copy would have
        // an unrelated address.
        EditorDocument &document = shown(QStringLiteral("answer%1.probe").arg(&row - rows), text, PreviewMode::preview);
        DocumentPreviewView *shownPreview = preview();
        ASSERT_TRUE(shownPreview) << row.text;
        ASSERT_EQ(shownPreview->document(), &document);
        const QList<PreviewNode> &nodes = shownPreview->nodes();
        // The blocks of a notice carry the source -1, as checked further down, so in these rows
        // that value would mean a notice was shown. An empty list passes too, as the loop then has
        // nothing to look at.
        if (!*row.paragraph) {
            // What decodes is drawn, the rest dropped; none is a failure.
            for (const PreviewNode &node : nodes)
                EXPECT_NE(node.source, -1) << row.text;
            continue;
        }
        // An ASSERT, because the lines below index both blocks.
        ASSERT_EQ(nodes.size(), 2) << row.text;
        EXPECT_EQ(nodes[0].kind, PreviewNode::Kind::heading);
        EXPECT_EQ(nodes[0].level, 3);
        EXPECT_EQ(firstText(nodes), QString::fromUtf8(row.heading));
        EXPECT_TRUE(nodes[1].spans.first().text.contains(QString::fromUtf8(row.paragraph))) << row.text;
        EXPECT_EQ(nodes[0].source, -1);
        EXPECT_EQ(nodes[1].source, -1);
        // Drawn as content.
        ASSERT_TRUE(shownPreview->documentView());
        QTRY_VERIFY(shownPreview->documentView()->textView()->toPlainText().contains(QString::fromUtf8(row.heading)));
    }

    // A preview whose plug-in went meanwhile says so (a pane then shows the text alone).
    EditorDocument &document = file(QStringLiteral("gone.probe"), paragraph(QStringLiteral("here")));
    // Made by hand with a group id that belongs to no pane, so that no pane replaces it when the
    // sources go and the view has to answer for itself.
    DocumentPreviewView view(*workspace, document, QUuid::createUuid(), probe->previews().first());
    view.show();
    EXPECT_EQ(firstText(view.nodes()), QStringLiteral("here"));
    workspace->plugins().setPreviewSources({});
    emit NotificationHub::shared().pluginPanelsNeedRefresh();
    EXPECT_EQ(firstText(view.nodes()), QStringLiteral("This preview's plugin is not loaded."));
}

TEST_F(DocumentPreviewViewTest, ADocumentClosedDuringItsPauseRendersNothing)
{
    EditorDocument &notes = shown(QStringLiteral("closing.probe"), paragraph(QStringLiteral("x")), PreviewMode::sideBySide);
    QPointer<DocumentPreviewView> side = preview();
    ASSERT_TRUE(side);
    SteppedTime time;
    time.drive(side->textPause());
    type(QStringLiteral("y"));
    // Without a pause under way the rest of the test would prove nothing, as there would be no
    // rendering to hold back.
    ASSERT_TRUE(side->textPause().isPending());
    const int rendered = probe->renderCount();
    workspace->forget(notes);
    settle();
    // `time` keeps a pointer to the pause it got from the view. When the view went with its
    // document that pointer must not be used, and a view that is gone cannot render either; when
    // the view is still there, its pause is taken well past its end.
    if (side)
        time.advanceTo(1000);
    EXPECT_EQ(probe->renderCount(), rendered);
}

TEST_F(DocumentPreviewViewTest, ASlowRenderWhileTheUserTypesLeavesAtMostOneWaiting)
{
    // 300 ms of work a render; the comment at the end takes the typing.
    shown(QStringLiteral("slow.probe"),
          QStringLiteral("(() => { const end = Date.now() + 300; while (Date.now() < end); return []; })() //"),
          PreviewMode::sideBySide);
    DocumentPreviewView *side = preview();
    ASSERT_TRUE(side);
    SteppedTime time;
    time.drive(side->textPause());
    const int rendered = probe->renderCount();
    // The rendering takes real time, while the test's time stands still until `advanceTo`. The
    // first round types at 0 and moves to 400, the second types at 400 and moves to 800; each step
    // is longer than the pause of 350, so two keys give one rendering a round.
    for (int key = 0; key < 3; ++key) {
        type(QStringLiteral("a"));
        type(QStringLiteral("b"));
        ASSERT_TRUE(side->textPause().isPending());
        time.advanceTo(time.now + 400);
        EXPECT_FALSE(side->textPause().isPending()) << "nothing queued behind the render";
        EXPECT_EQ(probe->renderCount(), rendered + key + 1);
    }
}

// 200 headings, each a line whose "source" is that line's offset, with five lines after each:
// 1,200 lines of text.
QString anchoredHeadings()
{
    QString text = QStringLiteral("[\n");
    for (int heading = 0; heading < 200; ++heading) {
        text += QStringLiteral("{type: 'heading', level: 2, spans: [{text: 'Heading %1'}], source: %2},\n")
                    .arg(heading, 3, 10, QLatin1Char('0'))
                    .arg(text.size(), 7, 10, QLatin1Char('0'));
        // To the script these lines are comments, and the comma after the last heading adds no
        // element, so the answer has exactly 200 nodes while the editor gets a long text to
        // scroll.
        for (int line = 0; line < 5; ++line)
            text += QStringLiteral("// a line between the headings\n");
    }
    return text + QStringLiteral("]\n");
}

TEST_F(DocumentPreviewViewTest, PreviewAndTextKeepTheSamePlace)
{
    const QString text = anchoredHeadings();
    EditorDocument &document = shown(QStringLiteral("headings.probe"), text, PreviewMode::source);
    EditorSession *session = pane(workspace->activeGroupIndex())->hostedSession();
    ASSERT_TRUE(session);
    qsizetype lineStart = 0;
    for (int line = 0; line < 1000; ++line)
        lineStart = text.indexOf(u'\n', lineStart) + 1;
    session->scroll(lineStart);
    settle();
    const qsizetype editorTop = session->topVisibleOffset();
    // A loose bound: it only makes sure that the editor really scrolled, as a place near the top
    // would match the preview without any syncing.
    ASSERT_GT(editorTop, lineStart / 2);

    workspace->setPreviewMode(PreviewMode::preview);
    settle();
    DocumentPreviewView *shownPreview = preview();
    ASSERT_TRUE(shownPreview && shownPreview->documentView());
    // A copy: the preview goes when the pane shows the text again.
    const QList<PreviewNode> nodes = shownPreview->nodes();
    ASSERT_EQ(nodes.size(), 200);
    // The expected block comes from the same PreviewAnchor rule and the offset the editor reports,
    // not the one asked for, since the editor may settle on a slightly different top line.
    const qsizetype expected = *PreviewAnchor::index(editorTop, nodes);
    EXPECT_LE(nodes[expected].source, editorTop);
    EXPECT_GT(expected, 100);
    PreviewTextView *textView = shownPreview->documentView()->textView();
    // Polled, because the preview may need some turns of the event loop to lay out and scroll. -1
    // stands for having no top block yet, and the cast gives both sides the one type QTRY_COMPARE
    // needs.
    QTRY_COMPARE(textView->topVisibleBlock().value_or(-1), int(expected));

    // Scrolled by the user to heading 40, the text follows when it comes back.
    textView->verticalScrollBar()->setValue(int(*textView->top(40)));
    ASSERT_EQ(textView->topVisibleBlock(), 40);
    // The place is kept as a text offset in the document's session for this group. That is what
    // carries it over the change of view, as the preview itself is gone once the text is back.
    EXPECT_EQ(document.session(workspace->groups()[workspace->activeGroupIndex()].id)->anchorOffset(), nodes[40].source);
    workspace->setPreviewMode(PreviewMode::source);
    settle();
    QTRY_COMPARE(session->topVisibleOffset(), nodes[40].source);
}

// Beside the text, the caret's block comes to the top when the caret moves into it; a move
// within that block leaves where the person scrolled the preview.
TEST_F(DocumentPreviewViewTest, SideBySideTheCaretsBlockComesToTheTop)
{
    // The size is read before the line is appended, so each "source" is the offset at which its
    // own line starts: heading 0 gets 2, just after the bracket and its line break.
    QString text = QStringLiteral("[\n");
    for (int heading = 0; heading < 200; ++heading)
        text += QStringLiteral("{type: 'heading', level: 2, spans: [{text: 'Heading %1'}], source: %2},\n// between\n// headings\n")
                    .arg(heading)
                    .arg(text.size());
    shown(QStringLiteral("carets.probe"), text + QStringLiteral("]\n"), PreviewMode::sideBySide);
    EditorSession *session = pane(workspace->activeGroupIndex())->hostedSession();
    DocumentPreviewView *shownPreview = preview();
    ASSERT_TRUE(session && shownPreview && shownPreview->documentView());
    const QList<PreviewNode> nodes = shownPreview->nodes();
    ASSERT_EQ(nodes.size(), 200);
    PreviewTextView *textView = shownPreview->documentView()->textView();
    // Moves the caret, waits until no caret signal is scheduled any more, and answers the block at
    // the top, or -1 for none. The wait is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    const auto topAfterTheCaretMovesTo = [&](qsizetype offset) {
        session->textView()->setSelectedRange({offset, 0});
        // The caret's moves are told at most every 0.2 s.
        EXPECT_TRUE(QTest::qWaitFor([] { return !PluginCaretSignal::shared().isScheduled(); }, 30'000));
        settle();
        return textView->topVisibleBlock().value_or(-1);
    };

    // Both 40 and 60 characters in are still on the heading's own line, which is over 70
    // characters long, so the second move below stays in block 120.
    EXPECT_EQ(topAfterTheCaretMovesTo(nodes[120].source + 40), 120);
    textView->verticalScrollBar()->setValue(int(*textView->top(60)));
    // Block 60 is where the scroll bar was just put by hand. A preview that followed each caret
    // move would jump back to 120.
    EXPECT_EQ(topAfterTheCaretMovesTo(nodes[120].source + 60), 60);
    EXPECT_EQ(topAfterTheCaretMovesTo(nodes[7].source), 7);
}

TEST_F(DocumentPreviewViewTest, ThemeAndFontChangesRedrawWithoutRenderingAgain)
{
    shown(QStringLiteral("styled.probe"), paragraph(QStringLiteral("styled")), PreviewMode::preview);
    DocumentPreviewView *shownPreview = preview();
    ASSERT_TRUE(shownPreview && shownPreview->documentView());
    // Two counters are at work: the view's counts how often it has drawn its nodes, the probe's
    // how often the script was evaluated. Each change below is waited for before the next, so that
    // every step of the first counter belongs to one change, while the second stays put.
    QTRY_COMPARE(shownPreview->documentView()->renderCount(), 1);
    const int rendered = probe->renderCount();

    AppSettings::shared().setAppearance(AppearanceMode::dark);
    QTRY_COMPARE(shownPreview->documentView()->renderCount(), 2);
    AppSettings::shared().setFontSize(21);
    QTRY_COMPARE(shownPreview->documentView()->renderCount(), 3);
    EXPECT_EQ(probe->renderCount(), rendered);

    const PreviewStyle style = DocumentPreviewView::styleFor(*shownPreview->document());
    EXPECT_TRUE(style.theme.isDark);
    EXPECT_EQ(style.bodySize, AppSettings::shared().editorFont().pointSizeF() + 1);
    EXPECT_EQ(style.codeFont, AppSettings::shared().editorFont());
    // Relative links and images start from the document's folder. RemoveFilename drops
    // "styled.probe" and keeps the closing slash, without which the folder's own name would be
    // lost when a link is resolved.
    EXPECT_EQ(style.baseUrl, QUrl::fromLocalFile(pathFor(QStringLiteral("styled.probe"))).adjusted(QUrl::RemoveFilename));
    EXPECT_TRUE(DocumentPreviewView::styleFor(*workspace->newDocument()).baseUrl.isEmpty());
    // The pixel lies in the corner, clear of the text, so it shows the plain background of the
    // dark theme.
    QImage image = shownPreview->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), AppSettings::shared().currentTheme().background);
}

TEST_F(DocumentPreviewViewTest, LinksOpenDocumentsAndWebAndMailOnly)
{
    PaneUrlCatcher desktop;
    // Written and then closed again, so that the file exists on disk without being open. The last
    // row can then be seen to open it as a new document, and the count is taken only after both
    // closings.
    file(QStringLiteral("linked.txt"), QStringLiteral("linked"));
    workspace->forget(*workspace->documents().last());
    QDir().mkpath(pathFor(QStringLiteral("folder")));
    file(QStringLiteral("team.code-workspace"), QStringLiteral("{\"folders\": []}"));
    workspace->forget(*workspace->documents().last());
    const qsizetype documents = workspace->documents().size();
    const std::optional<QUrl> folderBefore = workspace->folders().folderRoot();

    // `acts` is the answer expected of `openLink`. The folder and the workspace file do exist, so
    // they are refused for what they are, not for being missing.
    const struct {
        QUrl url;
        bool acts;
    } rows[] = {
        {QUrl::fromLocalFile(pathFor(QStringLiteral("missing.txt"))), false},
        {QUrl::fromLocalFile(pathFor(QStringLiteral("folder"))), false},
        {QUrl::fromLocalFile(pathFor(QStringLiteral("team.code-workspace"))), false},
        {QUrl::fromLocalFile(pathFor(QStringLiteral("safe.halvenorvault"))), false},
        {QUrl(QStringLiteral("HTTPS://example.org/page")), true},
        {QUrl(QStringLiteral("mailto:someone@example.org")), true},
        {QUrl(QStringLiteral("ftp://example.org/file")), false},
        {QUrl(QStringLiteral("x-custom:thing")), false},
        {QUrl(QStringLiteral("#top")), false},
        {QUrl::fromLocalFile(pathFor(QStringLiteral("linked.txt"))), true},
    };
    for (const auto &row : rows)
        EXPECT_EQ(DocumentPreviewView::openLink(*workspace, row.url, pathFor(QString())), row.acts)
            << row.url.toString().toStdString();
    // A file beside the document's folder, not in it, and any file for a document without one.
    EXPECT_FALSE(DocumentPreviewView::openLink(*workspace, QUrl::fromLocalFile(pathFor(QStringLiteral("linked.txt"))),
                                               pathFor(QStringLiteral("folder"))));
    EXPECT_FALSE(DocumentPreviewView::openLink(*workspace, QUrl::fromLocalFile(pathFor(QStringLiteral("linked.txt"))), QString()));
    settle();
    // The list holds the two accepted links in the order of the rows. "ftp" and "file" have
    // handlers here too, so their absence shows that neither was passed on.
    EXPECT_EQ(desktop.opened, (QList<QUrl>{QUrl(QStringLiteral("HTTPS://example.org/page")),
                                          QUrl(QStringLiteral("mailto:someone@example.org"))}));
    ASSERT_EQ(workspace->documents().size(), documents + 1);
    EXPECT_EQ(workspace->documents().last()->displayName(), QStringLiteral("linked.txt"));
    EXPECT_EQ(workspace->activeDocument(), workspace->documents().last());
    // A link to a folder or a workspace file must not change which folder the window has open.
    EXPECT_EQ(workspace->folders().folderRoot(), folderBefore);
}

TEST_F(DocumentPreviewViewTest, RelativeLinksOfAnUntitledDocumentAndAnchorsArePlainText)
{
    const QString text = QStringLiteral(
        "[{type: 'paragraph', spans: [{text: 'near', link: 'linked.txt'}, {text: ' top', link: '#top'},"
        " {text: ' web', link: 'https://example.org'}]}]");
    // The same text is shown twice, from a saved file and from an untitled document. Only the
    // saved one has a folder to resolve 'linked.txt' against; '#top' is no link in either, and the
    // web address needs no base.
    for (const bool untitled : {false, true}) {
        EditorDocument *document = untitled ? workspace->newDocument() : &file(QStringLiteral("links.probe"), text);
        if (untitled)
            document->textStorage().setString(text);
        DocumentPreviewView view(*workspace, *document, QUuid::createUuid(), probe->previews().first());
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(view.documentView());
        QTRY_COMPARE(view.documentView()->renderCount(), 1);
        QStringList anchors;
        // Walks the laid-out text run by run and collects those formatted as links. Trimming
        // removes the blank in front of " web". This test makes no file named "linked.txt", so
        // "near" is a link whether or not its target exists.
        for (QTextBlock block = view.documentView()->textView()->document()->begin(); block.isValid(); block = block.next())
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
                if (fragment.fragment().charFormat().isAnchor())
                    anchors << fragment.fragment().text().trimmed();
        EXPECT_EQ(anchors, untitled ? QStringList{QStringLiteral("web")} : (QStringList{QStringLiteral("near"), QStringLiteral("web")}));
    }
}

TEST_F(DocumentPreviewViewTest, ALoneFigureFillsThePane)
{
    const QString figure = QStringLiteral(
        "{type: 'figure', width: 2000, height: 200, shapes: [{type: 'box', x: 0, y: 0, width: 2000, height: 200}]}");
    EditorDocument &alone = file(QStringLiteral("figure.probe"), u'[' + figure + u']');
    DocumentPreviewView view(*workspace, alone, QUuid::createUuid(), probe->previews().first());
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(view.figureView());
    // For a lone figure no document view is made at all, so this is a null pointer and not a
    // hidden view.
    EXPECT_FALSE(view.documentView());
    EXPECT_TRUE(view.figureView()->fillsPane());
    // The figure is 2000 by 200 in a pane of 500 by 400. The width allows 500 / 2000 = 0.25 and
    // the height 400 / 200 = 2; the smaller one wins, so the whole figure fits.
    QTRY_COMPARE(view.figureView()->scroller()->magnification(), 0.25);

    EditorDocument &withText = file(QStringLiteral("figure2.probe"), u'[' + figure + QStringLiteral(", {type: 'paragraph', spans: [{text: 'x'}]}]"));
    view.setDocument(withText, probe->previews().first());
    ASSERT_TRUE(view.documentView());
    EXPECT_TRUE(view.documentView()->isVisible());
    // After the switch the figure view still exists, which is why it can be asked, but it is
    // hidden so that it does not cover the document.
    EXPECT_FALSE(view.figureView()->isVisible());
}

} // namespace

#include "DocumentPreviewViewTest.moc"
