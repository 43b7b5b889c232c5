/*
 * A sheet that puts one text, or a run of numbers, into the lines of a column selection in the
 * active editor. refresh() counts the selected lines, resets the note and enables Insert from two
 * lines up; it runs after each change to the entries and when the sheet is shown. insert() looks
 * up the view and its lines afresh, makes one text for each line and hands them over in a single
 * edit. Only success closes the sheet: a failure is told in the note through showProblem(), and
 * the user can try again.
 */
#include "Views/ColumnEditorSheet.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Views/IntegerEntry.h"
#include "Views/SheetHost.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace {

// A row of exclusive buttons standing for a segmented picker; button ids are the choices'
// indexes.
QButtonGroup *segments(QWidget *owner, QHBoxLayout *row, std::initializer_list<QString> titles, int checked)
{
    auto *group = new QButtonGroup(owner);
    group->setExclusive(true);
    row->setSpacing(0);
    int id = 0;
    for (const QString &title : titles) {
        auto *button = new QPushButton(title);
        button->setCheckable(true);
        // In a dialog a focused push button would otherwise take the Return key, which is meant
        // for Insert.
        button->setAutoDefault(false);
        button->setChecked(id == checked);
        group->addButton(button, id++);
        row->addWidget(button);
    }
    row->addStretch();
    return group;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

int base(ColumnEditorSheet::Format format)
{
    switch (format) {
    case ColumnEditorSheet::Format::hexadecimal:
        return 16;
    case ColumnEditorSheet::Format::octal:
        return 8;
    case ColumnEditorSheet::Format::decimal:
        break;
    }
    return 10;
}

// The magnitude is taken unsigned, so that the smallest 64-bit number has one too.
QString written(qint64 value, ColumnEditorSheet::Format format)
{
    // For -9223372036854775808 the unsigned subtraction gives 9223372036854775808, which a qint64
    // can't hold; negating the signed value would overflow.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    // The digits are made without a sign, which goes in front afterwards: -255 in hexadecimal
    // becomes "-FF". Upper case matters only for that base.
    const QString digits = QString::number(magnitude, base(format)).toUpper();
    return value < 0 ? u'-' + digits : digits;
}

} // namespace

ColumnEditorSheet::ColumnEditorSheet(Workspace &workspace, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_dismiss(std::move(dismiss))
    , m_pages(new QStackedWidget)
    , m_textField(new QLineEdit)
    , m_startField(new QLineEdit(QStringLiteral("1")))
    , m_stepField(new QLineEdit(QStringLiteral("1")))
    , m_padField(new QCheckBox(tr("Pad with leading zeros")))
    , m_note(caption(QString()))
    , m_insertButton(new QPushButton(tr("Insert")))
{
    auto *title = new QLabel(tr("Column Editor"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);

    auto *modeRow = new QHBoxLayout;
    // The button ids are cast straight to Mode, and the pages are shown by the same number, so the
    // titles, the pages added below and the enumerators must keep one order.
    m_modeButtons = segments(this, modeRow, {tr("Text"), tr("Number")}, 0);
    m_pages->addWidget(makeTextPage());
    m_pages->addWidget(makeNumberPage());
    // Keeps the pages from growing beyond the height they ask for; the spare room goes to the
    // stretch above the buttons.
    m_pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel->setAutoDefault(false);
    m_insertButton->setAutoDefault(true);
    m_insertButton->setDefault(true);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(cancel);
    buttonRow->addWidget(m_insertButton);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addWidget(title);
    column->addLayout(modeRow);
    column->addWidget(m_pages);
    column->addWidget(m_note);
    column->addStretch();
    column->addLayout(buttonRow);

    // idClicked comes only from a click, not from setChecked(), so setMode() can check the button
    // itself without being called again.
    connect(m_modeButtons, &QButtonGroup::idClicked, this, [this](int id) { setMode(Mode(id)); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Marks the sheet as finished first, so that an insert() arriving during or after the
        // dismissal does nothing.
        m_isDone = true;
        m_dismiss();
    });
    connect(m_insertButton, &QPushButton::clicked, this, &ColumnEditorSheet::insert);
    // A changed entry may mend the problem told: the note goes back to what will happen.
    for (QLineEdit *field : {m_textField, m_startField, m_stepField}) {
        connect(field, &QLineEdit::textEdited, this, &ColumnEditorSheet::refresh);
        connect(field, &QLineEdit::returnPressed, this, &ColumnEditorSheet::insert);
    }
    connect(m_padField, &QCheckBox::toggled, this, &ColumnEditorSheet::refresh);
    setFocusProxy(m_textField);
    refresh();
}

QWidget *ColumnEditorSheet::makeTextPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_textField->setPlaceholderText(tr("Text to insert"));
    m_textField->setFixedWidth(320);
    layout->addWidget(m_textField);
    layout->addStretch();
    return page;
}

QWidget *ColumnEditorSheet::makeNumberPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *numbers = new QHBoxLayout;
    numbers->setSpacing(10);
    m_startField->setFixedWidth(70);
    m_stepField->setFixedWidth(60);
    numbers->addWidget(new QLabel(tr("Start")));
    numbers->addWidget(m_startField);
    numbers->addWidget(new QLabel(tr("Step")));
    numbers->addWidget(m_stepField);
    numbers->addStretch();

    auto *formatRow = new QHBoxLayout;
    auto *formatLabel = new QLabel(tr("Format"));
    formatRow->addWidget(formatLabel);
    formatRow->addSpacing(10);
    // As with the modes, the order of the titles must match the enumerators of Format, since the
    // id is cast to it.
    m_formatButtons = segments(this, formatRow, {tr("Decimal"), tr("Hex"), tr("Octal")}, 0);
    connect(m_formatButtons, &QButtonGroup::idClicked, this, [this](int id) { setFormat(Format(id)); });

    layout->addLayout(numbers);
    layout->addLayout(formatRow);
    layout->addWidget(m_padField);
    return page;
}

void ColumnEditorSheet::present(Workspace &workspace)
{
    // Filled in by the callback through a reference. If the callback has not run when
    // SheetHost::present() returns, this is still null and no focus is set.
    ColumnEditorSheet *shown = nullptr;
    SheetHost::present(size, [&workspace, &shown](const SheetHost::Dismiss &dismiss) {
        shown = new ColumnEditorSheet(workspace, dismiss);
        return shown;
    });
    // The text is typed at once, without a click into the field first.
    if (shown)
        shown->textField()->setFocus();
}

// --- The numbers ------------------------------------------------------------------------------

qint64 ColumnEditorSheet::numberOrOne(const QString &entry)
{
    // An entry that does not parse as an integer counts as 1, the value both fields start with, so
    // insert() always has a start and a step.
    return IntegerEntry::parse(entry).value_or(1);
}

std::expected<QStringList, QString> ColumnEditorSheet::numberTexts(qint64 start, qint64 step, qsizetype count,
                                                                   Format format, bool padWithZeros)
{
    // Text i is start + i * step, so start 5, step -3 and four lines give 5, 2, -1, -4. The result
    // is either a text for every line or an error, never a shorter list. A count of 0 gives an
    // empty list.
    QStringList texts;
    texts.reserve(count);
    qsizetype width = 0;
    for (qsizetype i = 0; i < count; ++i) {
        qint64 offset = 0;
        qint64 value = 0;
        if (__builtin_mul_overflow(step, qint64(i), &offset) || __builtin_add_overflow(start, offset, &value)) {
            return std::unexpected(tr("The number for line %1 of the column lies beyond the 64-bit range "
                                      "(%2 to %3), so nothing was inserted.")
                                       .arg(i + 1)
                                       .arg(std::numeric_limits<qint64>::min())
                                       .arg(std::numeric_limits<qint64>::max()));
        }
        texts.append(written(value, format));
        // The width counts the minus sign too, which the padding below relies on.
        width = std::max(width, texts.last().size());
    }
    if (padWithZeros) {
        for (QString &text : texts) {
            // Zeros go between the sign and the digits. For -10, -5, 0, 5 the width is 3, which
            // gives "-10", "-05", "000", "005"; the widest text gets no zeros.
            const qsizetype sign = text.startsWith(u'-') ? 1 : 0;
            text.insert(sign, QString(width - text.size(), u'0'));
        }
    }
    return texts;
}

// --- State ------------------------------------------------------------------------------------

void ColumnEditorSheet::setMode(Mode mode)
{
    // A click has checked the button already, but a call from code has not, so the button is set
    // here as well. The focus proxy moves along, so that focus given to the sheet lands in a field
    // of the visible page.
    m_mode = mode;
    m_modeButtons->button(int(mode))->setChecked(true);
    m_pages->setCurrentIndex(int(mode));
    setFocusProxy(mode == Mode::text ? m_textField : m_startField);
    refresh();
}

void ColumnEditorSheet::setFormat(Format format)
{
    m_format = format;
    m_formatButtons->button(int(format))->setChecked(true);
    // The numbers are not made until insert(); this call only brings back the usual note, for
    // instance after a number was out of range.
    refresh();
}

CodeTextView *ColumnEditorSheet::activeTextView() const
{
    // The view is looked up at each call and never stored, so the sheet follows the active
    // document. Any missing link, from the workspace to the session, gives null, which lineCount()
    // turns into 0.
    if (!m_workspace)
        return nullptr;
    EditorDocument *document = m_workspace->activeDocument();
    EditorSession *session = document ? EditorSession::in(*document, m_workspace->activeGroupID()) : nullptr;
    return session ? session->textView() : nullptr;
}

qsizetype ColumnEditorSheet::lineCount() const
{
    CodeTextView *view = activeTextView();
    return view ? view->columnEditTargets().size() : 0;
}

QString ColumnEditorSheet::note() const
{
    return m_note->text();
}

void ColumnEditorSheet::refresh()
{
    const qsizetype count = lineCount();
    m_showsProblem = false;
    // A colour from the style sheet wins over the palette role, so the red of showProblem() has to
    // be cleared before the role below can take effect.
    m_note->setStyleSheet(QString());
    m_note->setForegroundRole(QPalette::PlaceholderText);
    m_note->setText(count < 2 ? tr("Select several lines (or Alt-drag a column) first.")
                              : tr("Applies to %1 lines.").arg(count));
    // Governs the button only: Return in a field calls insert() directly, which therefore checks
    // the number of lines itself.
    m_insertButton->setEnabled(count >= 2);
}

void ColumnEditorSheet::showProblem(const QString &message)
{
    // Keeps showEvent() from replacing the message with the usual note if the sheet is shown
    // again. The next refresh() from an entry clears it.
    m_showsProblem = true;
    // The red that marks errors everywhere else on the desktop.
    m_note->setStyleSheet(QStringLiteral("color: rgb(200, 30, 30)"));
    m_note->setText(message);
}

void ColumnEditorSheet::showEvent(QShowEvent *event)
{
    // The lines are counted again here, because the selection may have changed since the
    // constructor counted them.
    QWidget::showEvent(event);
    if (!m_showsProblem)
        refresh();
}

// --- Inserting --------------------------------------------------------------------------------

void ColumnEditorSheet::insert()
{
    // Return in a field reaches both the field and the sheet's default button.
    if (m_isDone)
        return;
    CodeTextView *view = activeTextView();
    if (!view)
        return;
    // Read once and used for both the texts and the edit, so that text i belongs to target i.
    const QList<TextRange> targets = view->columnEditTargets();
    if (targets.size() < 2)
        return;
    // One copy of the typed text for each line; in number mode the whole list is replaced below.
    QStringList texts(targets.size(), m_textField->text());
    if (m_mode == Mode::number) {
        std::expected<QStringList, QString> numbers = numberTexts(
            numberOrOne(m_startField->text()), numberOrOne(m_stepField->text()), targets.size(), m_format,
            m_padField->isChecked());
        if (!numbers) {
            // The numbers are all made before the document is touched, so an error here leaves it
            // as it was.
            showProblem(numbers.error());
            return;
        }
        texts = std::move(*numbers);
    }
    // The edit can be refused; isEditable() then decides which of the two reasons is told. The
    // sheet stays open and m_isDone stays false, so Insert still works.
    if (!view->editColumnSelection(targets, texts, false, tr("Column Editor"))) {
        showProblem(view->isEditable() ? tr("The lines changed meanwhile: nothing was inserted. Select them again.")
                                       : tr("The document is read-only: nothing was inserted."));
        return;
    }
    // Set before dismissing, since one press of Return can call insert() twice, and the second
    // call would otherwise insert the texts again.
    m_isDone = true;
    m_dismiss();
}
