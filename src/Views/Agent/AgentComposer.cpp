/*
 * Lays out the status row and the question box, and passes between them and the owner. State comes
 * in through show(), which sets the status text, links, draft and enabled state; what the person
 * does goes out through the callbacks in m_actions. Since show() may also write the draft into the
 * box, a flag keeps that write from being reported back as typing. The box's height follows its
 * text, and its Return keys are caught by an event filter before the editor sees them.
 */
#include "Views/Agent/AgentComposer.h"

#include "Views/Agent/AgentSymbolButton.h"
#include "Views/Agent/AgentViewText.h"
#include "Views/ColourWithAlpha.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

using AgentViewText::Emphasis;
using StateKind = ClaudeConversation::State::Kind;

namespace {

// The input row on the text-background colour, in a faint rounded outline.
class ComposerInputFrame : public QWidget {
public:
    ComposerInputFrame() { setObjectName(QStringLiteral("agentInputFrame")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(AgentViewText::colour(*this, Emphasis::secondary), 0.25), 1));
        // The editor inside is transparent, so this fill is the background seen behind the text.
        painter.setBrush(palette().color(QPalette::Base));
        // Moving the edges in by half a unit centres the 1-wide pen on pixel centres: for a width
        // of 100 the line runs from 0.5 to 99.5 and is not cut off at the border.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

QPushButton *statusLinkButton(const QString &text, const QString &help)
{
    auto *button = new QPushButton(text);
    button->setObjectName(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Clicking a link leaves the keyboard where it was, for instance in the question box.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(help);
    button->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"));
    return button;
}

bool isComposerReturn(const QKeyEvent &key)
{
    // Qt reports the main key as Return and the keypad key as Enter; both count.
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

AgentComposer::AgentComposer(Actions actions, QWidget *parent)
    : QWidget(parent),
      m_actions(std::move(actions)),
      m_statusRow(new QWidget),
      m_status(new QLabel),
      m_start(statusLinkButton(tr("Start"), {})),
      m_signIn(statusLinkButton(tr("Sign In…"), tr("Opens the terminal panel and runs claude, which needs a real terminal to sign in"))),
      m_input(new QPlainTextEdit),
      m_send(new AgentSymbolButton(QStringLiteral("arrow.up.circle.fill"), tr("Send (↩)"),
                                   [](const QWidget &widget) { return widget.palette().color(QPalette::Highlight); }))
{
    setObjectName(QStringLiteral("agentComposer"));
    setFocusPolicy(Qt::ClickFocus);
    const QFont caption = AgentViewText::caption(font());
    m_status->setObjectName(QStringLiteral("agentStatus"));
    m_status->setFont(caption);
    m_status->setWordWrap(true);
    // A failure message is shown exactly as received, so markup in it must not be interpreted.
    m_status->setTextFormat(Qt::PlainText);
    m_start->setFont(caption);
    m_signIn->setFont(caption);
    auto *statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    statusLayout->addWidget(m_status);
    statusLayout->addWidget(m_start);
    statusLayout->addWidget(m_signIn);
    statusLayout->addStretch();

    m_input->setObjectName(QStringLiteral("agentInput"));
    m_input->setPlaceholderText(tr("Ask Claude…"));
    m_input->setFrameShape(QFrame::NoFrame);
    m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of typing a tab character.
    m_input->setTabChangesFocus(true);
    m_input->viewport()->setAutoFillBackground(false);
    m_input->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_input->document()->setDocumentMargin(0);
    m_input->installEventFilter(this);
    auto *frame = new ComposerInputFrame;
    auto *inputRow = new QHBoxLayout(frame);
    inputRow->setContentsMargins(8, 8, 8, 8);
    inputRow->setSpacing(6);
    inputRow->addWidget(m_input, 1, Qt::AlignBottom);
    // Bottom alignment keeps the send button beside the last line as the box grows upwards.
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    column->addWidget(m_statusRow);
    column->addWidget(frame);

    // The callbacks are called without a test for being empty, so the owner has to supply all
    // four.
    connect(m_start, &QPushButton::clicked, this, [this] { m_actions.start(); });
    connect(m_signIn, &QPushButton::clicked, this, [this] { m_actions.signIn(); });
    connect(m_send, &QToolButton::clicked, this, [this] { m_actions.send(); });
    // Runs for typing and for setPlainText alike: the height must follow both, but only typing is
    // written back to the draft.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        fitInputHeight();
        if (!m_showing)
            m_actions.editDraft(m_input->toPlainText());
    });
    // No text change has happened yet, so the one-line height is set here.
    fitInputHeight();
}

void AgentComposer::show(const ClaudeConversation::State &state, bool canSend, const QString &draft)
{
    switch (state.kind()) {
    case StateKind::stopped:
        m_status->setText(tr("Not running."));
        break;
    case StateKind::starting:
        m_status->setText(tr("Starting…"));
        break;
    case StateKind::running:
        m_status->clear();
        break;
    case StateKind::needsSignIn:
        m_status->setText(tr("Claude Code is not signed in."));
        break;
    case StateKind::failed:
        // As the agent wrote it, never looked up for translation.
        m_status->setText(state.text());
        break;
    }
    const bool failed = state.kind() == StateKind::failed;
    m_status->setTextInteractionFlags(failed ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    // A long failure is cut to four lines, 64 pixels at a line spacing of 16; the other states
    // lift the limit again.
    m_status->setMaximumHeight(failed ? 4 * m_status->fontMetrics().lineSpacing() : QWIDGETSIZE_MAX);
    colourStatus(failed);
    m_start->setVisible(state.kind() == StateKind::stopped);
    m_signIn->setVisible(state.kind() == StateKind::needsSignIn);
    m_statusRow->setVisible(state.kind() != StateKind::running);

    // Typed text comes back as the draft, and setting it again would reset the cursor, selection
    // and the editor's own undo history, so only a different text is written.
    if (m_input->toPlainText() != draft) {
        m_showing = true;
        m_input->setPlainText(draft);
        // setPlainText leaves the cursor at the start, while typing should go on at the end.
        m_input->moveCursor(QTextCursor::End);
        m_showing = false;
    }
    // A question sent takes the box away until the reply is in; the keyboard comes back to it
    // then, so the next one is typed at once.
    // Meanwhile the keyboard stays in the panel (where Return answers an approval), not on
    // whatever control would come next; unless the person has put it elsewhere meanwhile.
    if (!canSend && m_input->isEnabled() && m_input->hasFocus()) {
        // Has to happen before the box is disabled, because Qt takes the focus away from a
        // disabled widget and hasFocus() would then say nothing about where it had been.
        setFocus(Qt::OtherFocusReason);
        m_refocus = true;
    }
    m_input->setEnabled(canSend);
    // While sending stays impossible the flag survives repeated calls, as the exchange is not
    // reached. Once it is possible the flag is cleared either way, but focus returns only if it is
    // still parked on this widget. The box must be enabled by now to accept it.
    if (canSend && std::exchange(m_refocus, false) && hasFocus())
        m_input->setFocus(Qt::OtherFocusReason);
    // A draft of nothing but white space leaves the button disabled.
    m_send->setEnabled(canSend && !draft.trimmed().isEmpty());
}

void AgentComposer::colourStatus(bool failed)
{
    // Remembered so that a palette change can colour the label again without knowing the state.
    m_failed = failed;
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, AgentViewText::colour(*this, failed ? Emphasis::attention : Emphasis::secondary));
    m_status->setPalette(palette);
}

QString AgentComposer::statusText() const
{
    // isHidden() reads the row's own flag; isVisible() would also be false whenever the window is
    // not on screen.
    return m_statusRow->isHidden() ? QString() : m_status->text();
}

QPushButton *AgentComposer::statusLink() const
{
    // After show() at most one of the two links is unhidden, since each belongs to a single state.
    if (!m_start->isHidden())
        return m_start;
    if (!m_signIn->isHidden())
        return m_signIn;
    return nullptr;
}

void AgentComposer::fitInputHeight()
{
    const int lines = std::clamp(int(m_input->document()->lineCount()), 1, maximumLines);
    // Wrapped lines count too: the layout knows how many each block took.
    int shown = 0;
    // Stops as soon as the maximum is reached, so a long text is not walked to its end.
    for (QTextBlock block = m_input->document()->begin(); block.isValid() && shown < maximumLines; block = block.next())
        shown += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // Paragraphs taking 1, 3 and 1 lines give 5 rows; anything beyond 6 stays at 6 and the box
    // scrolls.
    const int rows = std::clamp(std::max(lines, shown), 1, maximumLines);
    m_input->setFixedHeight(rows * m_input->fontMetrics().lineSpacing() + 2 * m_input->frameWidth() + 4);
}

bool AgentComposer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Shift is tested, so Return with another modifier sends as well. Returning true
        // keeps the editor from adding a line break.
        if (isComposerReturn(*key) && !(key->modifiers() & Qt::ShiftModifier)) {
            m_actions.send();
            return true;
        }
        if (isComposerReturn(*key)) {
            // Inserts a real paragraph break where the editor's own Shift+Return would insert a
            // line separator; textChanged then updates height and draft.
            m_input->insertPlainText(QStringLiteral("\n"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AgentComposer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The label carries a colour set in its own palette, which does not follow a theme change by
    // itself.
    if (event->type() == QEvent::PaletteChange)
        colourStatus(m_failed);
}
