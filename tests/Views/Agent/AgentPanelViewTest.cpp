// The agent panel as a person sees it, offscreen: the status line and buttons by state, the
// header's cost and model, the composer, the placeholder, the approval card's coming and going
// and where Return goes.

#include "AgentDarkPalette.h"
#include "AgentPanelFixture.h"

#include "Views/Agent/AgentComposer.h"
#include "Views/Agent/AgentModelSheet.h"
#include "Views/Agent/AgentSymbolButton.h"
#include "Views/Agent/AgentTranscriptView.h"
#include "Views/Agent/ApprovalCard.h"
#include "Views/Agent/BlockView.h"
#include "Views/Agent/MessageView.h"
#include "Views/Preview/PreviewBlockView.h"
#include "Views/SheetHost.h"

#include "Core/Agent/AgentMarkdown.h"
#include "Core/Agent/AgentTriggers.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace AgentPanelViewTests {

using PanelState = ClaudeConversation::State;

// The tests drive the panel at three depths: the composer or the transcript is handed its content
// directly, or the conversation is changed and settle() waits for the panel to draw it. A check
// made straight after a change to the conversation may still see the old view. Googletest makes a
// new fixture for each test, so the counters start at zero.
class AgentPanelViewTest : public AgentPanelFixture {};

TEST_F(AgentPanelViewTest, TheStatusLineAndStartStopFollowTheState)
{
    const QString failure = u"one\ntwo\nthree\nfour\nfive\nsix"_qs;
    // A null status stands for the failure text and a null link for no link. The failed row has to
    // come last: the label checks after the loop read what that row left in the composer.
    const struct {
        PanelState state;
        const char *status;
        const char *link;
        const char *symbol;
        const char *help;
    } cases[] = {
        {PanelState::stopped(), "Not running.", "Start", "play.circle", "Start Claude"},
        {PanelState::starting(), "Starting…", nullptr, "stop.circle", "Stop Claude"},
        {PanelState::running(), "", nullptr, "stop.circle", "Stop Claude"},
        {PanelState::needsSignIn(), "Claude Code is not signed in.", "Sign In…", "play.circle", "Start Claude"},
        {PanelState::failed(failure), nullptr, nullptr, "play.circle", "Start Claude"},
    };
    AgentComposer &composer = *panel->composer();
    for (const auto &row : cases) {
        composer.show(row.state, false, {});
        const QString expected = row.status ? QString::fromUtf8(row.status) : failure;
        EXPECT_EQ(composer.statusText(), expected) << expected.toStdString();
        // fromUtf8() turns a null pointer into a null QString, so a row without a link matches the
        // empty string used when statusLink() is null.
        EXPECT_EQ(composer.statusLink() ? composer.statusLink()->text() : QString(), QString::fromUtf8(row.link))
            << expected.toStdString();
        EXPECT_EQ(AgentPanelView::startStopSymbol(row.state), QString::fromUtf8(row.symbol));
        EXPECT_EQ(AgentPanelView::startStopHelp(row.state), QString::fromUtf8(row.help));
    }
    // A failure is orange, can be selected, and shows four lines at most.
    const QLabel &status = *composer.statusLabel();
    EXPECT_TRUE(status.textInteractionFlags() & Qt::TextSelectableByMouse);
    // The limit is on the label's height alone: statusText() still returned all six lines above.
    EXPECT_LE(status.maximumHeight(), 4 * status.fontMetrics().lineSpacing());
    EXPECT_NE(status.palette().color(QPalette::WindowText), panel->palette().color(QPalette::WindowText));

    composer.show(PanelState::needsSignIn(), false, {});
    composer.statusLink()->click();
    // The link must reach signIn alone; had it called toggleAgent too, the count of two below
    // would be three.
    EXPECT_EQ(signIns, 1);
    composer.show(PanelState::stopped(), false, {});
    composer.statusLink()->click();
    panel->startStopButton()->click();
    EXPECT_EQ(toggles, 2);
}

TEST_F(AgentPanelViewTest, TheCostAndTheModelButtonSayWhatTheyShould)
{
    // Zero has no text, a spend under a cent is given as a bound, and larger sums get two decimals
    // without a thousands separator. The 0.01 row pins the boundary, where the bound no longer
    // applies.
    const std::pair<double, std::optional<QString>> costs[] = {
        {0, std::nullopt}, {0.004, u"<$0.01"_qs}, {0.01, u"$0.01"_qs}, {1.5, u"$1.50"_qs}, {1234.5, u"$1234.50"_qs}};
    for (const auto &[spent, text] : costs)
        EXPECT_EQ(AgentPanelView::costText(spent), text) << spent;
    EXPECT_TRUE(panel->costLabel()->isHidden());

    // The first value of a choice wins over the second: {opus, high} shows opus, {none, high}
    // falls back to high, and an empty choice has no label, which hides the button.
    const struct {
        AgentModelChoice choice;
        std::optional<QString> label;
    } choices[] = {{{}, std::nullopt}, {{std::nullopt, u"high"_qs}, u"high"_qs}, {{u"opus"_qs, u"high"_qs}, u"opus"_qs}};
    for (const auto &row : choices) {
        conversation->apply(row.choice);
        settle();
        EXPECT_EQ(panel->modelButton()->isVisible(), row.label.has_value());
        if (row.label)
            EXPECT_EQ(panel->modelButton()->text(), *row.label);
    }
    EXPECT_FALSE(panel->modelButton()->toolTip().isEmpty());
}

TEST_F(AgentPanelViewTest, SendWaitsForARunningIdleAgentAndAWrittenDraft)
{
    AgentComposer &composer = *panel->composer();
    // The two conditions act at different places: without canSend the box itself is disabled,
    // while a blank draft leaves the box open and disables just the button. White space alone
    // counts as blank; " hi " does not.
    const struct {
        bool canSend;
        const char *draft;
        bool inputEnabled;
        bool sendEnabled;
    } cases[] = {{false, "hi", false, false}, {true, " \n\t ", true, false}, {true, "", true, false}, {true, " hi ", true, true}};
    for (const auto &row : cases) {
        composer.show(PanelState::running(), row.canSend, QString::fromUtf8(row.draft));
        EXPECT_EQ(composer.input()->isEnabled(), row.inputEnabled) << row.draft;
        EXPECT_EQ(composer.sendButton()->isEnabled(), row.sendEnabled) << row.draft;
    }
    EXPECT_EQ(composer.sendButton()->toolTip(), u"Send (↩)"_qs);
    EXPECT_EQ(composer.input()->placeholderText(), u"Ask Claude…"_qs);
}

TEST_F(AgentPanelViewTest, TypedAndSentTheReplyStreamsInAndModelWithCapitalsOpensTheSheet)
{
    ASSERT_TRUE(startRunning());
    settle();
    QPlainTextEdit &input = *panel->composer()->input();
    ASSERT_TRUE(input.isEnabled());
    input.setFocus();
    QTest::keyClicks(&input, u"two"_qs);
    QTest::keyClick(&input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&input, u"lines"_qs);
    EXPECT_EQ(conversation->draft(), u"two\nlines"_qs) << "every keystroke is the draft";
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_TRUE(conversation->isBusy());
    ASSERT_TRUE(awaitIdle());
    // awaitIdle() follows the conversation and settle() the panel, so the rows, the cost and the
    // emptied box are read once the panel has caught up with the finished turn.
    settle();
    ASSERT_EQ(panel->transcript()->rows().size(), 2);
    EXPECT_EQ(panel->transcript()->rows().first()->message().plainText(), u"two\nlines"_qs);
    EXPECT_TRUE(panel->transcript()->isScrollingToEnd());
    EXPECT_EQ(panel->costLabel()->text(), u"$0.25"_qs);
    EXPECT_FALSE(panel->clearButton()->isHidden());
    EXPECT_TRUE(input.toPlainText().isEmpty());

    QTest::keyClicks(&input, u"/MODEL"_qs);
    QTest::keyClick(&input, Qt::Key_Return);
    QList<QDialog *> sheets;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(sheets = SheetHost::openPanels()).isEmpty(); }, EventWaits::deadlineMs));
    auto *sheet = sheets.first()->findChild<AgentModelSheet *>();
    ASSERT_TRUE(sheet);
    // The command is used up instead of sent: the draft is cleared, the two earlier messages
    // remain the whole conversation, and isChoosingModel() is false again while the sheet is open.
    EXPECT_TRUE(conversation->draft().isEmpty());
    EXPECT_EQ(conversation->messages().size(), 2) << "no message was added";
    EXPECT_FALSE(conversation->isChoosingModel());
    sheet->cancel();
}

TEST_F(AgentPanelViewTest, ThePlaceholderTellsWhetherTheAgentAsksFirst)
{
    EXPECT_FALSE(panel->placeholderCaptionLabel()->isHidden());
    // The conversation's own trust wins; without one the preference counts. So {readOnly,
    // inherited} asks first although the preference would not, and {inherited, readOnly} does not
    // ask.
    const struct {
        std::optional<AgentTrust> own;
        AgentTrust preferred;
        bool asksFirst;
    } cases[] = {{std::nullopt, AgentTrust::readOnly, true},
                 {std::nullopt, AgentTrust::inherited, false},
                 {AgentTrust::readOnly, AgentTrust::inherited, true},
                 {AgentTrust::inherited, AgentTrust::readOnly, false}};
    for (const auto &row : cases) {
        // The panel reads this member through the preferredTrust callback, and assigning it
        // notifies nobody. Setting it before the override means that a refresh caused by the
        // override already finds the new preference.
        preferred = row.preferred;
        conversation->triggers().setTrustOverride(row.own);
        settle();
        const QString caption = panel->placeholderCaptionLabel()->text();
        // Both endings are checked in each case, so a caption with some third wording fails one of
        // the two.
        EXPECT_EQ(caption.endsWith(u"an unsaved edit you can undo — and it asks first."_qs), row.asksFirst) << caption.toStdString();
        EXPECT_EQ(caption.endsWith(u"an unsaved edit you can undo."_qs), !row.asksFirst) << caption.toStdString();
    }
}

TEST_F(AgentPanelViewTest, EachRequestGetsItsOwnCardAndReturnAllowsOnlyFromInsideThePanel)
{
    // The panel beside an editor in one window.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *editor = new QPlainTextEdit;
    row->addWidget(editor);
    panel->setParent(&window);
    row->addWidget(panel.get());
    window.resize(900, 640);
    window.show();
    // A widget holds the keyboard focus only in the active window, and the checks below turn on
    // whether the focus is in the editor or in the panel.
    QApplication::setActiveWindow(&window);

    QList<AgentApprovalDecision> answers;
    AgentApprovalRequest first{.toolName = u"mcp__halvenor__replace_lines"_qs, .target = u"abcd.txt"_qs,
                               .patch = u"@@ -1,2 +1,2 @@\n a\n-b\n+x\n"_qs};
    AgentApprovalRequest second{.toolName = u"Bash"_qs, .summary = u"ls"_qs};
    // Both requests are made before either is answered, so the second has to wait while the card
    // shows the first. The shared list records the answers in the order they are given.
    conversation->requestApproval(first, [&](const AgentApprovalDecision &decision) { answers << decision; });
    conversation->requestApproval(second, [&](const AgentApprovalDecision &decision) { answers << decision; });
    settle();
    ASSERT_TRUE(panel->approvalCard());
    EXPECT_EQ(panel->approvalCard()->question()->text(), u"Allow replace_lines?"_qs);

    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_TRUE(answers.isEmpty()) << "Return in the editor allows nothing";
    EXPECT_EQ(editor->toPlainText(), u"\n"_qs);
    ASSERT_TRUE(panel->approvalCard());

    panel->approvalCard()->denyButton()->click();
    settle();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first(), AgentApprovalDecision::deny(u"The person at the editor declined this."_qs));
    ASSERT_TRUE(panel->approvalCard());
    EXPECT_EQ(panel->approvalCard()->request().id, second.id) << "a new card for the next request";
    EXPECT_EQ(panel->approvalCard()->question()->text(), u"Allow Bash?"_qs);

    panel->transcript()->setFocus();
    // The focus is in the transcript, not on the card, so Return has to work for the panel as a
    // whole.
    QTest::keyClick(panel->transcript(), Qt::Key_Return);
    settle();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_TRUE(answers.last().allows());
    EXPECT_FALSE(panel->approvalCard());
    // The window is destroyed when the test returns and deletes its children; without a parent the
    // panel is left to the fixture's unique_ptr alone.
    panel->setParent(nullptr);
}

// Streamed text is drawn at most once a frame; the turn's end waited for that frame too, and
// the keys typed as the reply finished went to the panel rather than into the box.
TEST_F(AgentPanelViewTest, TheBoxTakesTheKeyboardBackOnTheTurnAfterTheReplyEnds)
{
    ASSERT_TRUE(startRunning());
    settle();
    QPlainTextEdit &input = *panel->composer()->input();
    input.setFocus();
    QTest::keyClicks(&input, u"hi"_qs);
    QTest::keyClick(&input, Qt::Key_Return);
    ASSERT_TRUE(conversation->isBusy());
    // A local loop that stops when the turn ends, in place of awaitIdle() and settle(), whose
    // further waiting could let a late refresh run and hide a delay in enabling the box.
    QEventLoop ended;
    // The signal can also tell of a turn beginning, hence the check. The loop is the context
    // object, so the connection ends with it.
    QObject::connect(conversation.get(), &ClaudeConversation::isBusyChanged, &ended, [&] {
        if (!conversation->isBusy())
            ended.quit();
    });
    QTimer::singleShot(EventWaits::deadlineMs, &ended, &QEventLoop::quit);
    ended.exec();
    ASSERT_FALSE(conversation->isBusy());
    // One pass over the pending events is the turn the test allows; the box must be enabled and
    // focused by then.
    QCoreApplication::processEvents();
    EXPECT_TRUE(input.isEnabled());
    EXPECT_TRUE(input.hasFocus());
}

TEST_F(AgentPanelViewTest, ALongTranscriptMakesOnlyTheRowsNearTheEnd)
{
    const auto notices = [](int count) {
        QList<AgentMessage> messages;
        for (int index = 0; index < count; ++index) {
            AgentMessage message;
            message.role = AgentMessage::Role::notice;
            message.blocks = {AgentBlock{.kind = AgentBlock::Kind::text, .text = u"Message %1"_qs.arg(index)}};
            messages << message;
        }
        return messages;
    };
    AgentTranscriptView &transcript = *panel->transcript();
    transcript.showMessages(notices(2000));
    // Rows are made over time, so at least nine must exist, with the end in view, before their
    // number is bounded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return transcript.isAtEnd() && transcript.rows().size() > 8; }, EventWaits::deadlineMs));
    settle();
    EXPECT_LT(transcript.rows().size(), 200);
    EXPECT_EQ(transcript.rows().last()->message().plainText(), u"Message 1999"_qs);

    // Scrolling to the top makes the earlier rows.
    transcript.showMessages(notices(300));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The jump is repeated at each poll, since rows made above the view can move the
            // position away from 0 again. The wait ends when the 300 rows exist and the position
            // is still 0.
            transcript.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
            return transcript.rows().size() == 300 && transcript.verticalScrollBar()->value() == 0;
        },
        EventWaits::deadlineMs))
        << transcript.rows().size() << " rows, at " << transcript.verticalScrollBar()->value();
    EXPECT_EQ(transcript.rows().first()->message().plainText(), u"Message 0"_qs);
}

// A reply streaming in many small deltas, a burst within one frame and then one a turn, shows
// as the same reply read whole, with its end in view.
TEST_F(AgentPanelViewTest, StreamedDeltasShowAsTheWholeReplyWithTheEndInView)
{
    QString text;
    for (int piece = 0; piece < 60; ++piece)
        text += u"Step %1 reads **the** header.\n\n- first\n- second\n\n```cpp\nuse(%1);\n```\n\n"_qs.arg(piece);
    // The events go straight to the conversation, without starting the agent, so the test alone
    // decides where the text is cut and when the event loop runs.
    conversation->apply(AgentEvent{AgentEvent::MessageStarted{u"message-1"_qs}});
    conversation->apply(AgentEvent{AgentEvent::BlockStarted{0, AgentBlock::Kind::text, std::nullopt}});
    // Seven characters cut across the markup: the first deltas are "Step 0 ", "reads *" and
    // "*the** ", so the opening ** arrives in two parts.
    constexpr qsizetype delta = 7;
    const qsizetype half = text.size() / 2;
    // No events run in this loop, so half the text piles up before the panel can draw. min() stops
    // the last delta at half, where the next loop starts, so no character is sent twice.
    for (qsizetype at = 0; at < half; at += delta)
        conversation->apply(AgentEvent{AgentEvent::BlockDelta{0, text.mid(at, std::min(delta, half - at))}});
    for (qsizetype at = half; at < text.size(); at += delta) {
        conversation->apply(AgentEvent{AgentEvent::BlockDelta{0, text.mid(at, delta)}});
        QCoreApplication::processEvents();
    }
    settle();
    AgentTranscriptView &transcript = *panel->transcript();
    ASSERT_EQ(transcript.rows().size(), 1);
    const MessageView &row = *transcript.rows().last();
    EXPECT_EQ(row.message().plainText(), text);
    ASSERT_EQ(row.blockViews().size(), 1);
    // The reference is the finished text parsed in one go; nodes drawn from partial text must by
    // now have given way to what the whole text reads as.
    const QList<PreviewNode> whole = AgentMarkdown::blocks(text.split(u'\n'), 0);
    const QList<PreviewBlockView *> &views = row.blockViews().first()->nodeViews();
    ASSERT_EQ(views.size(), whole.size());
    for (qsizetype index = 0; index < views.size(); ++index)
        ASSERT_EQ(views[index]->node(), whole[index]) << "view " << index;
    ASSERT_TRUE(QTest::qWaitFor([&] { return transcript.isAtEnd(); }, EventWaits::deadlineMs));
    // The column places its views a turn after the scroll reaches its end.
    const QWidget *last = views.last();
    // contains() wants the whole rectangle of the last view, in the viewport's coordinates, so a
    // bottom edge that is cut off fails.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return transcript.viewport()->rect().contains(QRect(last->mapTo(transcript.viewport(), QPoint()), last->size()));
    }, EventWaits::deadlineMs)) << "the last block shows whole";
}

// Pictures of a reply and a card, light and dark, for a person to look at.
TEST_F(AgentPanelViewTest, PicturesOfTheReplyAndTheCardInBothAppearances)
{
    ASSERT_TRUE(startRunning());
    ASSERT_TRUE(ask(u"Explain **this** file, please."_qs));
    conversation->requestApproval({.toolName = u"mcp__halvenor__replace_lines"_qs, .target = u"abcd.txt"_qs,
                                   .patch = u"@@ -1,4 +1,3 @@\n a\n-b\n+x\n-c\n d\n"_qs},
                                  [](const AgentApprovalDecision &) {});
    settle();
    ASSERT_TRUE(panel->approvalCard());
    const QPalette dark = agentDarkPalette();
    const QString folder = QCoreApplication::applicationDirPath() + u"/../screenshots"_qs;
    QDir().mkpath(folder);
    for (const auto &[name, palette] : {std::pair(u"light"_qs, QPalette()), std::pair(u"dark"_qs, dark)}) {
        panel->setPalette(palette);
        panel->setAutoFillBackground(true);
        settle();
        EXPECT_TRUE(panel->grab().save(folder + u"/agent-panel-"_qs + name + u".png"_qs));
    }
    // The request is still open after the pictures; answering it leaves it no longer pending when
    // the fixture is torn down.
    conversation->answerPending(AgentApprovalDecision::allow());
}

} // namespace AgentPanelViewTests
