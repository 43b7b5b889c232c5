/*
 * Lays out a header, a transcript, an approval card when one is pending, and a composer in one
 * column over a single conversation. A change of the messages goes through requestRefresh(), which
 * waits until enough time has passed since the last redraw; the other changes go through
 * requestPromptRefresh(), which does not wait. Both lead to refresh(), which reads the
 * conversation's whole state again, so one redraw covers the changes that came before it. Clicks
 * go the other way, to the conversation or the window's actions, and show up here once the
 * conversation signals. The header and the placeholder must be built before the first refresh(),
 * because it writes into their widgets.
 */
#include "Views/Agent/AgentPanelView.h"

#include "Core/Agent/AgentTriggers.h"
#include "Views/Agent/AgentComposer.h"
#include "Views/Agent/AgentModelSheet.h"
#include "Views/Agent/AgentSymbolButton.h"
#include "Views/Agent/AgentTranscriptView.h"
#include "Views/Agent/AgentViewText.h"
#include "Views/Agent/ApprovalCard.h"
#include "Views/Agent/TriggerMenu.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

using AgentViewText::Emphasis;

namespace {

// The colour is looked up when the tint is called, not here, so a button that asks again after a
// palette change gets the new one.
AgentSymbolButton::Tint tintOf(Emphasis chosen)
{
    return [chosen](const QWidget &widget) { return AgentViewText::colour(widget, chosen); };
}

QLabel *panelLabel(const QString &text, const QFont &font, Emphasis emphasis)
{
    auto *label = new QLabel(text);
    // Without this Qt guesses whether a text is markup; texts with a "<" in them, such as
    // "<$0.01", are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    AgentViewText::tint(*label, emphasis);
    return label;
}

bool isPlainReturn(const QKeyEvent &key)
{
    // Enter on the keypad arrives with KeypadModifier set, so that one is ignored; with Shift,
    // Ctrl or another modifier the key does not count as plain.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && !(key.modifiers() & ~Qt::KeypadModifier);
}

} // namespace

std::optional<QString> AgentPanelView::costText(double spentUSD)
{
    // Written as a negated test so that a NaN gives no text either, like zero and negative
    // amounts.
    if (!(spentUSD > 0))
        return std::nullopt;
    // 0.004 would otherwise be printed as "$0.00"; from 0.01 on the two decimals show something.
    if (spentUSD < 0.01)
        return QStringLiteral("<$0.01");
    return QString::asprintf("$%.2f", spentUSD);
}

std::optional<QString> AgentPanelView::modelLabel(const AgentModelChoice &choice)
{
    if (choice.model)
        return choice.model;
    return choice.effort;
}

QString AgentPanelView::startStopSymbol(const ClaudeConversation::State &state)
{
    return state.isAlive() ? QStringLiteral("stop.circle") : QStringLiteral("play.circle");
}

QString AgentPanelView::startStopHelp(const ClaudeConversation::State &state)
{
    return state.isAlive() ? tr("Stop Claude") : tr("Start Claude");
}

QString AgentPanelView::placeholderCaption(AgentTrust trust)
{
    const QString reads = tr("Claude can read your open tabs as you have typed them, including unsaved edits, and search the "
                             "live buffer. Anything it changes lands in the buffer as an unsaved edit you can undo");
    // Under its own rules the agent's Edit and Write need not ask.
    if (trust == AgentTrust::inherited)
        return reads + u'.';
    return reads + tr(" — and it asks first.");
}

AgentTrust AgentPanelView::shownTrust() const
{
    if (!m_conversation)
        return AgentTrust::readOnly;
    // While the agent is alive its active trust is shown, even if the override or the
    // application's preference says something else by now.
    if (m_conversation->state().isAlive())
        return m_conversation->activeTrust();
    const std::optional<AgentTrust> own = m_conversation->triggers().trustOverride();
    // The conversation's own override comes first, then the application's preference, and readOnly
    // when the window passed no callback for it.
    return own ? *own : (m_actions.preferredTrust ? m_actions.preferredTrust() : AgentTrust::readOnly);
}

AgentPanelView::AgentPanelView(ClaudeConversation &conversation, Actions actions, QWidget *parent)
    : QWidget(parent), m_conversation(&conversation), m_actions(std::move(actions)), m_refresh(this, [this] {
          // A refresh that runs from here did not have to wait for its frame, or was a prompt one,
          // so the next wait is measured by the short interval again.
          m_flooding = false;
          refresh();
      })
{
    setObjectName(QStringLiteral("agentPanel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(makeHeader());
    m_column->addWidget(SidebarText::divider());
    m_transcript = new AgentTranscriptView(makePlaceholder());
    m_column->addWidget(m_transcript, 1);
    m_column->addWidget(SidebarText::divider());
    // The callbacks are matched by position. toggleAgent and signIn are called without a test, so
    // the window has to supply both, while openFile and preferredTrust may be left empty.
    m_composer = new AgentComposer({
        [this] { m_actions.toggleAgent(); },
        [this] { m_actions.signIn(); },
        [this](const QString &draft) {
            if (m_conversation)
                m_conversation->setDraft(draft);
        },
        [this] {
            if (m_conversation)
                m_conversation->send();
        },
    });
    m_column->addWidget(m_composer);
    // Giving the panel the focus puts the cursor in the composer's input.
    setFocusProxy(m_composer->input());

    connect(m_transcript, &AgentTranscriptView::fileLinkActivated, this, [this](const QUrl &url) {
        if (m_actions.openFile)
            m_actions.openFile(url);
    });
    // One request leads to one refresh, and the timer is precise because a coarse one may be off
    // by a few percent of its interval.
    m_frame.setSingleShot(true);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, [this] {
        // The timer fires only when a change came before the interval was over, so the changes are
        // coming fast and the next wait uses floodRefreshIntervalMs.
        m_flooding = true;
        refresh();
    });
    // Streamed text is drawn a frame at a time; the rest at once.
    connect(&conversation, &ClaudeConversation::messagesChanged, this, [this] { requestRefresh(); });
    const auto request = [this] { requestPromptRefresh(); };
    // The braced list deduces a single pointer type, so a signal added here must have the same
    // signature as the others.
    for (const auto signal : {&ClaudeConversation::stateChanged, &ClaudeConversation::isBusyChanged,
                              &ClaudeConversation::spentUSDChanged, &ClaudeConversation::draftChanged,
                              &ClaudeConversation::pendingApprovalChanged, &ClaudeConversation::modelChoiceChanged,
                              &ClaudeConversation::mayWriteToDiskChanged})
        connect(&conversation, signal, this, request);
    connect(&conversation.triggers(), &AgentTriggers::changed, this, request);
    connect(&conversation, &ClaudeConversation::isChoosingModelChanged, this, &AgentPanelView::choosingModelChanged);
    // Fills the labels that were created empty and hides what does not apply, before any signal
    // has arrived.
    refresh();
}

QWidget *AgentPanelView::makeHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("agentHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);

    auto *sparkles = new QLabel;
    sparkles->setObjectName(QStringLiteral("symbol:sparkles"));
    QFont callout = AgentViewText::callout(font());
    callout.setWeight(QFont::Medium);
    // The glyph is a square as high as a line of the name beside it.
    const int side = QFontMetrics(callout).height();
    AgentViewText::tint(*sparkles, Emphasis::secondary, QStringLiteral("sparkles"), side);
    auto *name = new QLabel(tr("Claude"));
    name->setFont(callout);
    row->addWidget(sparkles);
    row->addWidget(name);

    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("agentBusy"));
    // An empty range makes QProgressBar show a moving indicator instead of a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(28, 6);
    row->addWidget(m_busy);
    m_stopTurn = new AgentSymbolButton(QStringLiteral("stop.circle.fill"), tr("Stop this turn and keep the conversation"),
                                       tintOf(Emphasis::attention));
    row->addWidget(m_stopTurn);
    row->addStretch(1);

    const QFont caption = AgentViewText::caption(font());
    m_model = new QToolButton;
    m_model->setObjectName(QStringLiteral("agentModel"));
    m_model->setAutoRaise(true);
    // A click leaves the keyboard where it was, so typing in the composer can go on.
    m_model->setFocusPolicy(Qt::NoFocus);
    m_model->setFont(caption);
    m_model->setToolTip(tr("Model and effort for this conversation — click to change, or type /model in the box"));
    row->addWidget(m_model);
    m_cost = panelLabel({}, caption, Emphasis::tertiary);
    m_cost->setObjectName(QStringLiteral("agentCost"));
    m_cost->setToolTip(tr("What this conversation has cost so far, across every start and resume. Clearing it starts the count "
                          "again."));
    row->addWidget(m_cost);
    m_ask = new AgentSymbolButton(QStringLiteral("doc.text.magnifyingglass"), tr("Ask about the file in front of you"),
                                  tintOf(Emphasis::secondary));
    row->addWidget(m_ask);
    // The conversation is used without a test here: the constructor has just set it from a
    // reference.
    m_triggerMenu = new TriggerMenu(m_conversation->triggers());
    row->addWidget(m_triggerMenu);
    m_clear = new AgentSymbolButton(QStringLiteral("trash"), tr("Clear this conversation"), tintOf(Emphasis::secondary));
    row->addWidget(m_clear);
    m_startStop = new AgentSymbolButton(QStringLiteral("play.circle"), tr("Start Claude"), tintOf(Emphasis::secondary));
    row->addWidget(m_startStop);

    connect(m_stopTurn, &QToolButton::clicked, this, [this] {
        if (m_conversation)
            m_conversation->interrupt();
    });
    connect(m_model, &QToolButton::clicked, this, [this] {
        if (m_conversation)
            m_conversation->setChoosingModel(true);
    });
    connect(m_ask, &QToolButton::clicked, this, &AgentPanelView::askAboutActiveFile);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (m_conversation)
            m_conversation->clear();
    });
    connect(m_startStop, &QToolButton::clicked, this, [this] { m_actions.toggleAgent(); });
    return header;
}

QWidget *AgentPanelView::makePlaceholder()
{
    auto *placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("agentPlaceholder"));
    auto *column = new QVBoxLayout(placeholder);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(6);
    QLabel *title = panelLabel(tr("Ask about the code you are looking at."), AgentViewText::callout(font()), Emphasis::secondary);
    title->setWordWrap(true);
    // Left empty, because the text depends on the trust and is set by each refresh().
    m_caption = panelLabel({}, AgentViewText::caption(font()), Emphasis::tertiary);
    m_caption->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(m_caption);
    return placeholder;
}

bool AgentPanelView::isCaughtUp() const
{
    // Both are asked, since the transcript can have building left to do when no refresh is
    // waiting.
    return !isRefreshPending() && !m_transcript->isBuilding();
}

void AgentPanelView::requestRefresh()
{
    // The refresh already waiting reads the state when it runs, so it will include this change
    // too.
    if (isRefreshPending())
        return;
    const int interval = m_flooding ? floodRefreshIntervalMs : refreshIntervalMs;
    // A clock that was never started counts as a full interval, so the refresh is not held back.
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : interval;
    // With the last refresh 10 ms ago the timer waits 6 ms at the usual pace and 23 ms while
    // flooding; after 40 ms the refresh comes on the next turn in both cases.
    if (since >= interval)
        m_refresh.request();
    else
        m_frame.start(int(interval - since));
}

void AgentPanelView::requestPromptRefresh()
{
    // The refresh requested below also covers the change that waited for the frame, so letting the
    // timer fire as well would only draw the same state twice.
    m_frame.stop();
    if (!m_refresh.isPending())
        m_refresh.request();
}

void AgentPanelView::refresh()
{
    // Whichever way this refresh was reached, a frame still waiting has nothing left to add.
    m_frame.stop();
    // Counted from the start of the refresh, so the time the drawing takes is part of the interval
    // and not added to it.
    m_sinceRefresh.start();
    // The pointer turns null when the conversation is destroyed; the panel then keeps what it last
    // showed.
    if (!m_conversation)
        return;
    const ClaudeConversation &conversation = *m_conversation;
    const ClaudeConversation::State &state = conversation.state();
    const bool busy = conversation.isBusy();
    m_busy->setVisible(busy);
    m_stopTurn->setVisible(busy);
    const std::optional<QString> model = modelLabel(conversation.modelChoice());
    m_model->setVisible(model.has_value());
    m_model->setText(model.value_or(QString()));
    // The colour is read from the panel and set on the button only. That sends the panel no
    // PaletteChange, so changeEvent() does not ask for another refresh in turn.
    QPalette modelColours = m_model->palette();
    modelColours.setColor(QPalette::ButtonText, AgentViewText::colour(*this, Emphasis::tertiary));
    m_model->setPalette(modelColours);
    const std::optional<QString> cost = costText(conversation.spentUSD());
    m_cost->setVisible(cost.has_value());
    m_cost->setText(cost.value_or(QString()));
    m_ask->setEnabled(conversation.canSend());
    m_clear->setVisible(!conversation.messages().isEmpty());
    m_startStop->setSymbol(startStopSymbol(state));
    m_startStop->setHelp(startStopHelp(state));
    m_caption->setText(placeholderCaption(shownTrust()));

    m_transcript->showMessages(conversation.messages());
    showApproval();
    m_composer->show(state, conversation.canSend(), conversation.draft());
}

void AgentPanelView::showApproval()
{
    const std::optional<AgentApprovalRequest> &pending = m_conversation->pendingApproval();
    // Refreshes come often while one request is pending. Keeping its card avoids rebuilding it
    // under the pointer and losing the keyboard focus on its buttons.
    if (m_card && pending && m_card->request().id == pending->id)
        return;
    // Has to be read before the card is deleted, as its focus goes with it.
    const bool hadFocus = m_card && m_card->isAncestorOf(focusWidget());
    // The member is null before the deletion starts, so nothing that runs during it finds a dying
    // card. Deleting at once is possible because an answer only requests a refresh for a later
    // turn, when the card's own click handler has returned.
    delete std::exchange(m_card, nullptr);
    delete std::exchange(m_cardDivider, nullptr);
    if (!pending)
        return;
    const QPointer<ClaudeConversation> conversation = m_conversation;
    m_card = new ApprovalCard(
        *pending,
        [conversation] {
            if (conversation)
                conversation->answerPending(AgentApprovalDecision::allow());
        },
        [conversation] {
            if (conversation)
                conversation->answerPending(AgentApprovalDecision::deny(ClaudeConversation::declinedMessage));
        });
    m_cardDivider = SidebarText::divider();
    // Below the transcript and its divider, above the composer.
    const int composerAt = m_column->indexOf(m_composer);
    // Both go in at the same index, so the card, inserted second, ends up above its divider. With
    // the composer at 4 the divider takes 4, then the card takes 4 and moves the divider to 5 and
    // the composer to 6.
    m_column->insertWidget(composerAt, m_cardDivider);
    m_column->insertWidget(composerAt, m_card);
    // The keyboard stays in the panel when the card it was on gives way to the next.
    if (hadFocus)
        m_card->allowButton()->setFocus();
}

void AgentPanelView::askAboutActiveFile()
{
    // The button's enabled state is only as recent as the last refresh, so the conversation is
    // asked again.
    if (!m_conversation || !m_conversation->canSend())
        return;
    AgentTriggerRequest request;
    request.trigger = AgentTrigger::manual;
    // With no active file the request still goes out, with an empty list of files.
    if (const std::optional<QString> file = m_conversation->triggers().activeFile())
        request.files = {*file};
    m_conversation->send(request);
}

void AgentPanelView::choosingModelChanged()
{
    if (!m_conversation || !m_conversation->isChoosingModel())
        return;
    // The flag serves as a request for the sheet and is taken back before the sheet opens. If that
    // signals again, the nested call ends at the test above, and the next click on the model
    // button is a change once more.
    m_conversation->setChoosingModel(false);
    AgentModelSheet::present(*m_conversation);
}

void AgentPanelView::keyPressEvent(QKeyEvent *event)
{
    // Reached only from inside the panel: keys typed elsewhere in the window never come here.
    if (m_card && isPlainReturn(*event)) {
        // The event stays accepted, so the Return does not travel on to the panel's parents.
        m_card->allow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AgentPanelView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The model button's text colour is a stored copy that only refresh() renews, so a new palette
    // needs a refresh.
    if (event->type() == QEvent::PaletteChange)
        requestRefresh();
}
