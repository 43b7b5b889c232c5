/*
 * Shows one plug-in field and carries its text back to the plug-in. A render enters through
 * `present`, which copies the field, swaps the input if its kind changed, and lets `adopt` decide
 * whether the rendered value replaces the text. Edits go the other way: the input's signal reaches
 * `edited`, `schedule` stores the text in `m_waiting` and starts the clock, and the change
 * callback gets it when the delay ends. `flush` sends the stored text early when the view hides,
 * is destroyed or takes a new value.
 */
#include "Views/Plugins/PanelFieldView.h"

#include "Views/PlainText.h"
#include "Views/Plugins/PanelNodeActions.h"
#include "Views/Plugins/PanelStyle.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QAbstractTextDocumentLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// The box the input sits in: the text background inside a thin outline with round corners.
class PanelFieldBox : public QWidget {
public:
    explicit PanelFieldBox(QWidget *parent) : QWidget(parent)
    {
        auto *inside = new QVBoxLayout(this);
        inside->setContentsMargins(4, 4, 4, 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the line whole: in
        // a box 100 wide the outline runs from 0.5 to 99.5 and its edges cover 0 to 1 and 99 to
        // 100.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(outline, palette().color(QPalette::Base));
        QColor line = SidebarGlyph::secondary(palette());
        line.setAlphaF(0.25);
        painter.setPen(QPen(line, 1));
        painter.drawPath(outline);
    }
};

// Clears the input's own background so that the one `PanelFieldBox` paints shows through.
void makeTransparent(QWidget &input)
{
    QPalette palette = input.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, SidebarGlyph::tertiary(input.palette()));
    input.setPalette(palette);
}

} // namespace

// The actions are kept by reference and must outlive the view, because its destructor still calls
// them through `flush`.
PanelFieldView::PanelFieldView(Kind kind, const PanelNodeActions &actions, std::unique_ptr<PanelFieldClock> clock,
                               QWidget *parent)
    : PanelNodeView(kind, parent),
      m_actions(actions),
      m_clock(std::move(clock)),
      m_label(SidebarText::label(QString(), SidebarText::Emphasis::secondary, PanelStyle::caption(font(), true))),
      m_box(new PanelFieldBox(this)),
      m_button(new QPushButton(this))
{
    m_label->setTextFormat(Qt::PlainText);
    // An ignored width keeps a long label from widening the panel.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_button->setObjectName(QStringLiteral("panelFieldSubmit"));
    m_button->setFont(PanelStyle::caption(font()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 5, 10, 5);
    column->setSpacing(4);
    column->addWidget(m_label);
    column->addWidget(m_box);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_button);
    column->addLayout(buttonRow);
    connect(m_button, &QPushButton::clicked, this, &PanelFieldView::submit);
    // The field with the keyboard answers, when several are shown.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &PanelFieldView::submit);
    // Key_Enter is the keypad's key, distinct from Key_Return, so it needs a shortcut of its own.
    auto *enter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, &PanelFieldView::submit);
    // Starting with a one-line input means `text` and `present` have one to work with; `present`
    // swaps it when the field is multiline.
    buildInput(false);
}

PanelFieldView::~PanelFieldView()
{
    // Going away is disappearing too: what waits is sent.
    flush();
}

// Leaves exactly one of `m_line` and `m_editor` set. An input of the right kind is kept, with its
// caret and undo history; otherwise it is deleted along with its text, which the caller has to put
// back.
void PanelFieldView::buildInput(bool multiline)
{
    if (m_line || m_editor) {
        if (bool(m_editor) == multiline)
            return;
        delete std::exchange(m_line, nullptr);
        delete std::exchange(m_editor, nullptr);
    }
    const QFont font = PanelStyle::callout(this->font());
    if (multiline) {
        m_editor = new QPlainTextEdit(m_box);
        m_editor->setFrameShape(QFrame::NoFrame);
        m_editor->setFont(font);
        m_editor->document()->setDocumentMargin(1);
        // Tab moves on to the next widget instead of typing a tab character.
        m_editor->setTabChangesFocus(true);
        makeTransparent(*m_editor);
        m_editor->viewport()->setAutoFillBackground(false);
        m_box->layout()->addWidget(m_editor);
        connect(m_editor, &QPlainTextEdit::textChanged, this, &PanelFieldView::edited);
        fitEditor();
    } else {
        m_line = new QLineEdit(m_box);
        m_line->setFrame(false);
        m_line->setFont(font);
        // The plug-in's value is taken whole: a cut one would go back as a change.
        m_line->setMaxLength(INT_MAX);
        makeTransparent(*m_line);
        m_box->layout()->addWidget(m_line);
        connect(m_line, &QLineEdit::textChanged, this, &PanelFieldView::edited);
        connect(m_line, &QLineEdit::returnPressed, this, &PanelFieldView::submit);
    }
}

void PanelFieldView::present(const PanelNode &node)
{
    const auto *field = std::get_if<PanelField>(&node.value);
    if (!field)
        return;
    // Read before `buildInput` can delete the input, so that switching between one line and
    // several keeps what was typed.
    const QString before = text();
    m_field = *field;
    // Listening is settled at each render. A field presented without a change callback schedules
    // nothing until it is presented again with one.
    m_listens = bool(m_actions.change);
    m_label->setText(PanelStyle::clipped(field->label));
    m_label->setVisible(!field->label.isEmpty());
    m_button->setText(PlainText::menuTitle(PanelStyle::clipped(field->submitTitle)));
    m_button->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText));
    // Has to be worked out before `buildInput`, after which the two sides are equal.
    const bool rebuilt = bool(m_editor) != field->isMultiline;
    buildInput(field->isMultiline);
    if (rebuilt)
        setText(before);
    const QString placeholder = PanelStyle::clipped(field->placeholder);
    if (m_line)
        m_line->setPlaceholderText(placeholder);
    else
        m_editor->setPlaceholderText(placeholder);
    // Comes after the kept text is restored, so a newly rendered value wins over it.
    adopt();
    // The field may have been enabled or disabled without its text changing, in which case
    // `edited` has not run.
    updateButton();
}

QString PanelFieldView::text() const
{
    if (m_line)
        return m_line->text();
    return m_editor ? m_editor->toPlainText() : QString();
}

void PanelFieldView::setText(const QString &text)
{
    // Setting equal text again would move the caret for nothing.
    if (text == this->text())
        return;
    if (m_line)
        m_line->setText(text);
    else if (m_editor)
        m_editor->setPlainText(text);
}

bool PanelFieldView::canSubmit() const
{
    return m_field.isEnabled && !text().trimmed().isEmpty();
}

// Trimming only decides whether there is anything to submit; the text itself goes out with its
// spaces. A change still waiting is left on the clock.
void PanelFieldView::submit()
{
    if (canSubmit() && m_actions.submit)
        m_actions.submit(m_field.id, text());
}

void PanelFieldView::edited()
{
    if (m_editor)
        fitEditor();
    updateButton();
    schedule(text());
}

// Each new text restarts the delay: edits at 0, 300 and 500 ms give one change, at 1100 ms.
void PanelFieldView::schedule(const QString &text)
{
    if (!m_listens || !m_actions.change)
        return;
    // A value set by `adopt` comes through here as an edit. When the input returns it unchanged it
    // equals `m_adopted` and is not sent back to the plug-in.
    if (m_adopted && *m_adopted == text)
        return;
    m_clock->stop();
    m_waiting = text;
    // The work reads `m_waiting` when it runs and leaves it set, so a later `flush` still has it
    // to send.
    m_clock->start(changeDelayMs, [this] {
        if (m_waiting && m_actions.change)
            m_actions.change(m_field.id, *m_waiting);
    });
}

// `m_waiting` is emptied before the callback runs, so a callback that leads back here finds
// nothing to send.
void PanelFieldView::flush()
{
    if (!m_waiting)
        return;
    // Sent whether or not it already went: the plug-in hears the text it is about to lose.
    const QString waiting = *std::exchange(m_waiting, std::nullopt);
    m_clock->stop();
    if (m_actions.change)
        m_actions.change(m_field.id, waiting);
}

// Compares with the last rendered value, not with the text. If "a" was adopted and the person
// typed "ab", rendering "a" again leaves "ab" alone, while rendering "c" first sends "ab" and then
// shows "c".
void PanelFieldView::adopt()
{
    if (m_adopted && *m_adopted == m_field.value)
        return;
    flush();
    // Set before `setText`, whose change signal makes `schedule` compare against it.
    m_adopted = m_field.value;
    setText(m_field.value);
}

// Qt also sends this to a visible child when a parent is hidden, so hiding the whole panel sends
// the waiting text too.
void PanelFieldView::hideEvent(QHideEvent *event)
{
    PanelNodeView::hideEvent(event);
    flush();
}

void PanelFieldView::fitEditor()
{
    // The plain text layout measures its document in lines, wrapped ones included.
    const qreal lines = std::max<qreal>(1, m_editor->document()->documentLayout()->documentSize().height());
    // With a line spacing of 17 and a margin of 1, one line wants 19 and is raised to 46, four
    // lines get 70, and six want 104 and are held at 92, where the editor scrolls.
    const int wanted = int(lines * m_editor->fontMetrics().lineSpacing()) + 2 * int(m_editor->document()->documentMargin());
    m_editor->setFixedHeight(std::clamp(wanted, shortestEditor, tallestEditor));
}

void PanelFieldView::updateButton()
{
    m_button->setEnabled(canSubmit());
}
