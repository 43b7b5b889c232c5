// The agent's messages and blocks as a person sees them, offscreen, with screenshots of each
// kind in both appearances in the build folder's screenshots/.

#include "AgentDarkPalette.h"

#include "Views/Agent/AgentToolCallLabel.h"
#include "Views/Agent/AgentViewText.h"
#include "Views/Agent/BlockView.h"
#include "Views/Agent/MessageView.h"
#include "Views/Preview/PreviewBlockView.h"
#include "Views/Preview/PreviewTextLabel.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"

#include "Core/Agent/AgentMarkdown.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Builds a block for a test; fields that have no parameter here keep their defaults. The title is
// optional because a tool call without one is drawn differently, with the word Tool in its place.
AgentBlock agentBlock(AgentBlock::Kind kind, const QString &text, std::optional<QString> title = std::nullopt,
                 bool isError = false)
{
    AgentBlock made;
    made.kind = kind;
    made.text = text;
    made.title = std::move(title);
    made.isError = isError;
    return made;
}

// The note can be set on a message of any role, which lets the tests show that only user messages
// draw it.
AgentMessage agentMessage(AgentMessage::Role role, QList<AgentBlock> blocks, std::optional<QString> note = std::nullopt)
{
    AgentMessage made;
    made.role = role;
    made.blocks = std::move(blocks);
    made.triggerNote = std::move(note);
    return made;
}

AgentMessage agentReply(const QString &text) { return agentMessage(AgentMessage::Role::assistant, {agentBlock(AgentBlock::Kind::text, text)}); }


// Names the symbols in a view by the object names of its labels, searched at all depths:
// symbol:bolt gives bolt, mid(7) cutting the seven characters of the prefix. Hidden labels are
// counted too, since findChildren() does not look at visibility.
QStringList shownSymbols(const QWidget &view)
{
    QStringList found;
    for (const QLabel *label : view.findChildren<QLabel *>()) {
        if (label->objectName().startsWith(u"symbol:"))
            found.append(label->objectName().mid(7));
    }
    return found;
}

// Reads the colour from the document's character format rather than from pixels. An empty first
// block has no fragment to read, so the result is then an invalid colour.
QColor firstRunColour(const PreviewTextLabel &label)
{
    const QTextBlock first = label.document()->begin();
    return first.begin().atEnd() ? QColor() : first.begin().fragment().charFormat().foreground().color();
}

// Receives what the views hand to the desktop, in place of a browser.
class ReplyDesktopCatcher : public QObject {
    Q_OBJECT

public:
    // Handlers are registered for schemes that must not be followed as well, so a link wrongly
    // passed on is recorded in opened instead of starting a program on the machine.
    ReplyDesktopCatcher()
    {
        for (const char *scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // URL handlers are shared by the whole process; left in place they would refer to a destroyed
    // object in later tests.
    ~ReplyDesktopCatcher() override
    {
        for (const char *scheme : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by the name given at registration, so it has to stay a slot
    // called open that takes one QUrl.
    void open(const QUrl &url) { opened.append(url); }

private:
    static constexpr const char *schemes[] = {"http", "https", "file", "x-custom"};
};

// Clicks inside the first character of `text` in the label.
void clickReplyText(PreviewTextLabel &label, const QString &text)
{
    // The position is in the text as drawn, without markup: in "FILE CUSTOM GONE" the word CUSTOM
    // is at 5.
    const int at = int(label.document()->toPlainText().indexOf(text));
    ASSERT_GE(at, 0) << text.toStdString();
    const QTextBlock textBlock = label.document()->findBlock(at);
    const QTextLine line = textBlock.layout()->lineForTextPosition(at + 1 - textBlock.position());
    // The cursor's x after the first character, less two pixels, falls inside that character, and
    // half the line's height puts the point in the middle of the line. The sum is in document
    // coordinates and is used as a point in the label, so the label has to draw its document from
    // its top left corner.
    const QPointF point(line.cursorToX(at + 1 - textBlock.position()) - 2,
                        textBlock.layout()->position().y() + line.y() + line.height() / 2);
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, point.toPoint());
}

class MessageViewTest : public IsolatedTest {
protected:
    // Sizes the view by hand, since no layout around it does. heightForWidth() is -1 for a widget
    // without such a height, and the maximum then takes the size hint. Waiting for the window to
    // be exposed matters to the tests that click or ask isVisible().
    static void show(QWidget &view, int width = 480)
    {
        view.resize(width, std::max(view.heightForWidth(width), view.sizeHint().height()));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
};

} // namespace

TEST_F(MessageViewTest, UserMessageIsABubbleUnderItsTriggerNote)
{
    // A user message is drawn from its text blocks alone: first and second are joined by a line
    // break, and the tool call between them leaves no trace.
    const AgentMessage asked = agentMessage(AgentMessage::Role::user,
                                       {agentBlock(AgentBlock::Kind::text, u"first"_qs), agentBlock(AgentBlock::Kind::toolUse, u"x"_qs),
                                        agentBlock(AgentBlock::Kind::text, u"second"_qs)},
                                       u"Saved main.cpp"_qs);
    MessageView view(asked);
    ASSERT_NE(view.noteLabel(), nullptr);
    EXPECT_EQ(view.noteLabel()->text(), u"Saved main.cpp"_qs);
    EXPECT_EQ(shownSymbols(view), QStringList{u"bolt"_qs});
    ASSERT_NE(view.textLabel(), nullptr);
    EXPECT_EQ(view.textLabel()->text(), u"first\nsecond"_qs);
    EXPECT_TRUE(view.textLabel()->isSelectable());
    EXPECT_TRUE(view.blockViews().isEmpty());
    const QWidget *bubble = view.findChild<QWidget *>(u"bubble"_qs);
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->layout()->contentsMargins(), QMargins(8, 8, 8, 8));

    // No text agentBlock: the tinted inset alone.
    MessageView empty(agentMessage(AgentMessage::Role::user, {agentBlock(AgentBlock::Kind::toolResult, u"r"_qs)}));
    EXPECT_EQ(empty.textLabel()->text(), QString());
    EXPECT_NE(empty.findChild<QWidget *>(u"bubble"_qs), nullptr);
    EXPECT_EQ(empty.noteLabel(), nullptr);
}

TEST_F(MessageViewTest, OnlyUserMessagesShowTheTriggerNote)
{
    MessageView notice(agentMessage(AgentMessage::Role::notice, {agentBlock(AgentBlock::Kind::text, u"Turn failed"_qs)}, u"note"_qs));
    EXPECT_EQ(notice.noteLabel(), nullptr);
    EXPECT_EQ(shownSymbols(notice), QStringList{u"info.circle"_qs});
    EXPECT_EQ(notice.textLabel()->text(), u"Turn failed"_qs);
    EXPECT_TRUE(notice.textLabel()->isSelectable());
    EXPECT_EQ(notice.findChild<QWidget *>(u"bubble"_qs), nullptr);

    MessageView answer(agentMessage(AgentMessage::Role::assistant, {agentBlock(AgentBlock::Kind::text, u"hi"_qs)}, u"note"_qs));
    EXPECT_EQ(answer.noteLabel(), nullptr);
    EXPECT_TRUE(shownSymbols(answer).isEmpty());
}

TEST_F(MessageViewTest, ReplyDrawsEveryBlockButBlankThinking)
{
    // Blank thinking is left out but empty text is not, so views and blocks have different
    // indexes: the text at block 1 is view 0 and the thinking at block 2 is view 1.
    const AgentMessage answer = agentMessage(AgentMessage::Role::assistant,
                                        {agentBlock(AgentBlock::Kind::thinking, u" \t\n "_qs), agentBlock(AgentBlock::Kind::text, QString()),
                                         agentBlock(AgentBlock::Kind::thinking, u"  x\n"_qs),
                                         agentBlock(AgentBlock::Kind::toolUse, u"a.cpp"_qs, u"Read"_qs),
                                         agentBlock(AgentBlock::Kind::toolResult, u"out"_qs)});
    MessageView view(answer);
    QList<AgentBlock::Kind> kinds;
    for (const BlockView *each : view.blockViews())
        kinds.append(each->block().kind);
    EXPECT_EQ(kinds, (QList{AgentBlock::Kind::text, AgentBlock::Kind::thinking, AgentBlock::Kind::toolUse,
                            AgentBlock::Kind::toolResult}));
    // The empty text draws what one empty line reads as: nothing.
    EXPECT_TRUE(view.blockViews()[0]->nodeViews().isEmpty());
    // Thinking is drawn whole, its white space kept, selectable, in italics.
    PreviewTextLabel *thinking = view.blockViews()[1]->textLabel();
    EXPECT_EQ(thinking->text(), u"  x\n"_qs);
    EXPECT_TRUE(thinking->isSelectable());
    EXPECT_TRUE(thinking->document()->begin().begin().fragment().charFormat().fontItalic());

    MessageView blank(agentMessage(AgentMessage::Role::assistant, {agentBlock(AgentBlock::Kind::thinking, u"\n\t  "_qs)}));
    EXPECT_TRUE(blank.blockViews().isEmpty());
    EXPECT_EQ(blank.layout()->count(), 0);
}

TEST_F(MessageViewTest, ToolCallReadsTitleThenSummaryOnTwoLinesAtMost)
{
    // Title and summary are joined by two spaces. Without a title the word Tool stands in, and
    // without a summary no spaces trail after the title.
    struct Row {
        std::optional<QString> title;
        QString summary;
        QString shown;
    };
    for (const Row &row : {Row{std::nullopt, u"ls"_qs, u"Tool  ls"_qs}, Row{u"Read"_qs, QString(), u"Read"_qs},
                           Row{u"Bash"_qs, u"make"_qs, u"Bash  make"_qs}}) {
        BlockView view(agentBlock(AgentBlock::Kind::toolUse, row.summary, row.title));
        const auto *line = view.findChild<AgentToolCallLabel *>();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), row.shown);
        EXPECT_EQ(shownSymbols(view), QStringList{u"wrench.and.screwdriver"_qs});
    }
    QString summary;
    for (int i = 0; i < 60; ++i)
        summary += u"word%1 "_qs.arg(i);
    BlockView view(agentBlock(AgentBlock::Kind::toolUse, summary, u"Grep"_qs));
    const auto *line = view.findChild<AgentToolCallLabel *>();
    const QStringList drawn = line->drawnLines(240);
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_TRUE(drawn[0].startsWith(u"Grep  word0"));
    EXPECT_TRUE(drawn[1].endsWith(u"…")) << drawn[1].toStdString();
    // Text that overruns two lines has the same height at 240 as at 60 pixels: narrowing cuts more
    // of it instead of adding lines.
    EXPECT_EQ(line->heightForWidth(240), line->heightForWidth(60));
}

TEST_F(MessageViewTest, ToolResultStartsClosedAndOpensOntoTheWholeText)
{
    // The result has a title, yet the heading reads Failed: an error puts that word in its place.
    BlockView failed(agentBlock(AgentBlock::Kind::toolResult, QString(), u"Bash"_qs, true));
    show(failed);
    EXPECT_FALSE(failed.isExpanded());
    EXPECT_EQ(failed.disclosure()->text(), u"Failed"_qs);
    EXPECT_EQ(failed.disclosure()->palette().color(QPalette::ButtonText),
              AgentViewText::colour(failed, AgentViewText::Emphasis::attention));
    // An empty result opens onto no line at all.
    QTest::mouseClick(failed.disclosure(), Qt::LeftButton);
    EXPECT_TRUE(failed.isExpanded());
    EXPECT_EQ(failed.textLabel(), nullptr);

    const QString output = u"line 1\nline 2\n<img src=x>"_qs;
    BlockView result(agentBlock(AgentBlock::Kind::toolResult, output));
    show(result);
    EXPECT_EQ(result.disclosure()->text(), u"Result"_qs);
    EXPECT_EQ(result.disclosure()->palette().color(QPalette::ButtonText),
              AgentViewText::colour(result, AgentViewText::Emphasis::secondary));
    // The label exists while the result is still closed, and opening makes it visible. isVisible()
    // depends on the window too, which is why show() ran first.
    ASSERT_NE(result.textLabel(), nullptr);
    EXPECT_FALSE(result.textLabel()->isVisible());
    QTest::mouseClick(result.disclosure(), Qt::LeftButton);
    EXPECT_TRUE(result.isExpanded());
    EXPECT_TRUE(result.textLabel()->isVisible());
    // The img tag in the output stays as typed: the text is not read as HTML.
    EXPECT_EQ(result.textLabel()->text(), output);
    EXPECT_TRUE(result.textLabel()->isSelectable());
    EXPECT_TRUE(QFontInfo(result.textLabel()->document()->begin().begin().fragment().charFormat().font()).fixedPitch());
}

TEST_F(MessageViewTest, ReplyTextIsReadAsMarkdownInTheDefaultThemeOfTheAppearance)
{
    // Three nodes: a heading, a paragraph and a code block. The img tag has to come out as text
    // while ** is read as bold, so the paragraph check below sees the tag whole and the asterisks
    // gone.
    const QString text = u"# Title\n\nplain <img src=x> **bold**\n\n```sh\nmake\n```"_qs;
    MessageView view(agentReply(text));
    show(view);
    const BlockView *text_ = view.blockViews().at(0);
    ASSERT_EQ(text_->nodeViews().size(), 3);
    const QList<PreviewNode> nodes = AgentMarkdown::blocks(text.split(u'\n'), 0);
    for (qsizetype i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(text_->nodeViews()[i]->node(), nodes[i]);
    EXPECT_EQ(static_cast<QVBoxLayout *>(text_->layout())->spacing(), 8);
    // A function instead of a pointer, since a change of palette may build the node views anew and
    // leave an earlier pointer dangling.
    const auto heading = [&view] { return view.blockViews()[0]->nodeViews()[0]->findChild<PreviewTextLabel *>(); };
    EXPECT_EQ(firstRunColour(*heading()), Theme::defaultLight().foreground);
    const auto paragraph = view.blockViews()[0]->nodeViews()[1]->findChild<PreviewTextLabel *>();
    EXPECT_EQ(paragraph->text(), u"plain <img src=x> bold"_qs);

    // The colours are read with no turn of the event loop between, so the view has to adopt the
    // dark theme while handling the change of palette.
    view.setPalette(agentDarkPalette());
    ASSERT_EQ(view.blockViews()[0]->nodeViews().size(), 3);
    EXPECT_EQ(firstRunColour(*heading()), Theme::defaultDark().foreground);
}

TEST_F(MessageViewTest, AGrowingReplyKeepsTheViewsOfWhatDidNotChange)
{
    AgentMessage answer = agentMessage(AgentMessage::Role::assistant,
                                  {agentBlock(AgentBlock::Kind::toolResult, u"out"_qs), agentBlock(AgentBlock::Kind::text, u"# One\n\ntw"_qs)});
    MessageView view(answer);
    show(view);
    view.blockViews()[0]->setExpanded(true);
    // QPointer turns null when its object is deleted, so a view that was replaced cannot match by
    // chance at a reused address.
    const QPointer<PreviewBlockView> first = view.blockViews()[1]->nodeViews()[0];
    const QPointer<BlockView> result = view.blockViews()[0];

    // tw becomes two and a list follows, so the heading node is unchanged, the paragraph changes
    // and the list is new. setMessage() takes the whole message each time and has to find out by
    // itself what changed.
    answer.blocks[1].text += u"o\n\n- three"_qs;
    answer.blocks.append(agentBlock(AgentBlock::Kind::toolUse, u"a"_qs, u"Read"_qs));
    view.setMessage(answer);
    ASSERT_EQ(view.blockViews().size(), 3);
    EXPECT_EQ(view.blockViews()[0], result.data());
    // An opened result must not close while the reply goes on growing.
    EXPECT_TRUE(view.blockViews()[0]->isExpanded());
    const BlockView *text = view.blockViews()[1];
    ASSERT_EQ(text->nodeViews().size(), 3);
    EXPECT_EQ(text->nodeViews()[0], first.data());
    EXPECT_EQ(text->nodeViews()[1]->node(), PreviewNode::paragraph({PreviewSpan::plain(u"two"_qs)}, -1));
    EXPECT_EQ(text->nodeViews()[2]->node().kind, PreviewNode::Kind::list);
}

TEST_F(MessageViewTest, AReplyStreamedInSmallStepsIsLaidOutAsTheWholeReply)
{
    AgentMessage answer = agentReply(u"Paragraph.\n\n"_qs);
    MessageView view(answer);
    show(view);
    const auto streamIn = [&](const QString &more) {
        answer.blocks[0].text += more;
        view.setMessage(answer);
        // New views show on the next turn; only then do they count in the height.
        ASSERT_TRUE(EventWaits::drainPostedEvents());
        // Nothing around the view resizes it as it grows, so each step sets the height that the
        // new text needs; the drain after it lets the layout settle before the next step.
        view.resize(480, view.heightForWidth(480));
        ASSERT_TRUE(EventWaits::drainPostedEvents());
    };
    for (int paragraph = 0; paragraph < 30; ++paragraph)
        streamIn(u"Paragraph %1.\n\n"_qs.arg(paragraph));
    // The last view grows to many lines inside a box that holds views already laid out.
    for (int word = 0; word < 120; ++word)
        streamIn(u"growing "_qs);
    // Laid out as the same reply read whole is.
    MessageView whole(answer);
    show(whole);
    whole.resize(480, whole.heightForWidth(480));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(view.height(), whole.height());
    const QList<PreviewBlockView *> &streamed = view.blockViews()[0]->nodeViews();
    const QList<PreviewBlockView *> &read = whole.blockViews()[0]->nodeViews();
    // One opening paragraph, 30 numbered ones and the one of repeated words: the 120 small steps
    // grew a single view.
    ASSERT_EQ(streamed.size(), 32);
    ASSERT_EQ(read.size(), streamed.size());
    for (qsizetype index = 0; index < streamed.size(); ++index) {
        EXPECT_EQ(QRect(streamed[index]->mapTo(&view, QPoint()), streamed[index]->size()),
                  QRect(read[index]->mapTo(&whole, QPoint()), read[index]->size()))
            << "view " << index;
    }
}

TEST_F(MessageViewTest, MuchTextArrivingAtOnceShowsInTurnsAsTheWholeReply)
{
    AgentMessage answer = agentReply(u"Start.\n\n"_qs);
    MessageView view(answer);
    show(view);
    QString more;
    // One piece reads as three nodes, a paragraph, a list and a code block, so 120 pieces give
    // 360, and the opening paragraph makes 361.
    for (int piece = 0; piece < 120; ++piece)
        more += u"Paragraph %1 with **bold** text.\n\n- one\n- two\n\n```\ncode %1\n```\n\n"_qs.arg(piece);
    answer.blocks[0].text += more;
    view.setMessage(answer);
    const BlockView &streamed = *view.blockViews()[0];
    // Read before the event loop runs: setMessage() itself has to add at least viewsPerTurn views
    // to the one for the opening paragraph, and the rest may come in later turns.
    EXPECT_GE(streamed.nodeViews().size(), BlockView::viewsPerTurn + 1) << "a few show at once";
    // Once isBuilding() is false the views exist, but placing them still needs the events drained
    // below and the resize to the full height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isBuilding(); }, EventWaits::deadlineMs));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    view.resize(480, view.heightForWidth(480));
    ASSERT_TRUE(EventWaits::drainPostedEvents());

    MessageView whole(answer);
    show(whole);
    whole.resize(480, whole.heightForWidth(480));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(view.height(), whole.height());
    const QList<PreviewBlockView *> &read = whole.blockViews()[0]->nodeViews();
    ASSERT_EQ(streamed.nodeViews().size(), read.size());
    ASSERT_EQ(read.size(), 1 + 3 * 120);
    for (qsizetype index = 0; index < read.size(); ++index) {
        ASSERT_EQ(streamed.nodeViews()[index]->node(), read[index]->node()) << "view " << index;
        ASSERT_EQ(QRect(streamed.nodeViews()[index]->mapTo(&view, QPoint()), streamed.nodeViews()[index]->size()),
                  QRect(read[index]->mapTo(&whole, QPoint()), read[index]->size()))
            << "view " << index;
    }

    // Narrower, every view wraps again and stands below the one before.
    view.resize(300, view.heightForWidth(300));
    whole.resize(300, whole.heightForWidth(300));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(view.height(), whole.height());
    // The last view's position depends on the heights of those above it, so this one comparison
    // covers the column.
    EXPECT_EQ(streamed.nodeViews().last()->mapTo(&view, QPoint()), read.last()->mapTo(&whole, QPoint()));
}

TEST_F(MessageViewTest, LinksActOnlyByThePreviewRule)
{
    const QString file = pathFor(u"notes/a.md"_qs);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    // Creates an empty file, so that FILE points at something that exists while GONE, at gone.md,
    // does not.
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QString text = u"[FILE](%1) [CUSTOM](x-custom:run) [GONE](%2) [REL](a.md) [WEB](https://example.com/)"_qs.arg(
        QUrl::fromLocalFile(file).toString(), QUrl::fromLocalFile(pathFor(u"gone.md"_qs)).toString());
    MessageView view(agentReply(text));
    show(view, 900);
    ReplyDesktopCatcher desktop;
    QSignalSpy files(&view, &MessageView::fileLinkActivated);
    auto *label = view.blockViews()[0]->nodeViews()[0]->findChild<PreviewTextLabel *>();
    ASSERT_NE(label, nullptr);
    // Five clicks in turn, of which two may act: FILE through the view's signal and WEB through
    // the desktop. CUSTOM, GONE and REL must do neither, which the two lists of one entry show.
    for (const char *name : {"FILE", "CUSTOM", "GONE", "REL", "WEB"})
        clickReplyText(*label, QString::fromLatin1(name));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0][0].toUrl(), QUrl::fromLocalFile(file));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(u"https://example.com/"_qs)});
    // Without a folder to resolve against, a relative target is no link at all.
    EXPECT_FALSE(label->document()->toHtml().contains(u"href=\"a.md\""));
}

TEST_F(MessageViewTest, ScreenshotsOfEachKindInBothAppearances)
{
    const QString folder = QCoreApplication::applicationDirPath() + u"/../screenshots"_qs;
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
        QWidget page;
        // The palette is set before the messages are added, so that they take it from the page as
        // its children.
        if (dark)
            page.setPalette(agentDarkPalette());
        page.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        column->addWidget(new MessageView(agentMessage(AgentMessage::Role::user, {agentBlock(AgentBlock::Kind::text, u"Why does the build fail?"_qs)},
                                                  u"Saved CMakeLists.txt"_qs)));
        column->addWidget(new MessageView(agentMessage(AgentMessage::Role::notice, {agentBlock(AgentBlock::Kind::text, u"Model changed to Sonnet."_qs)})));
        auto *answer = new MessageView(agentMessage(
            AgentMessage::Role::assistant,
            {agentBlock(AgentBlock::Kind::thinking, u"The linker cannot find the library; look at the target."_qs),
             agentBlock(AgentBlock::Kind::toolUse, u"src/CMakeLists.txt"_qs, u"Read"_qs),
             agentBlock(AgentBlock::Kind::toolResult, u"add_library(core STATIC a.cpp)\ntarget_link_libraries(app core)"_qs),
             agentBlock(AgentBlock::Kind::toolResult, u"make: *** No rule"_qs, u"Bash"_qs, true),
             agentBlock(AgentBlock::Kind::text,
                   u"## The cause\n\nThe target `app` links **core**, but _core_ is ~~shared~~ static. See [CMake](https://cmake.org/).\n\n"
                   "- [x] read the file\n- [ ] fix the target\n\n> A note in a quote.\n\n| file | lines |\n|---|---|\n| a.cpp | 12 |\n\n"
                   "```cmake\ntarget_link_libraries(app PRIVATE core)\n```"_qs)}));
        column->addWidget(answer);
        // Index 2 is the first tool result, since the thinking here is not blank and keeps its
        // place. It is opened before the page is measured, so that the output counts in its
        // height.
        answer->blockViews()[2]->setExpanded(true);
        page.resize(520, page.sizeHint().height());
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // Once the page is shown, its height is set again for the width of 520; a layout with no
        // height for width gives -1, and the size hint serves instead.
        page.resize(520, page.heightForWidth(520) > 0 ? page.heightForWidth(520) : page.sizeHint().height());
        ASSERT_TRUE(EventWaits::drainPostedEvents(5));
        const QImage image = page.grab().toImage();
        EXPECT_TRUE(image.save(folder + (dark ? u"/agent-messages-dark.png"_qs : u"/agent-messages-light.png"_qs)));
    }
}

#include "MessageViewTest.moc"
