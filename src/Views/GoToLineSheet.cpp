/*
 * Builds a small form for a line number and moves the active editor there. Both the Go button and
 * Return in the field lead to go(), while Cancel only dismisses; a shared flag lets the first of
 * them finish the sheet and turns a later go() into nothing. The session is looked up when it is
 * needed, not kept, so the jump goes to whatever document is active at that moment.
 */
#include "Views/GoToLineSheet.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Views/IntegerEntry.h"
#include "Views/SheetHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Null when no document is active, so callers must check the result.
EditorSession *activeSession(Workspace &workspace)
{
    EditorDocument *document = workspace.activeDocument();
    return document ? EditorSession::in(*document, workspace.activeGroupID()) : nullptr;
}

QLabel *secondaryLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

GoToLineSheet::GoToLineSheet(Workspace &workspace, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_workspace(&workspace), m_dismiss(std::move(dismiss)), m_field(new QLineEdit)
{
    auto *title = new QLabel(tr("Go to Line"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);

    m_field->setPlaceholderText(tr("Line number"));
    m_field->setFixedWidth(120);
    auto *entryRow = new QHBoxLayout;
    entryRow->addWidget(m_field);
    // This count is taken once, while the sheet is built; go() asks for it again before limiting
    // the entry.
    entryRow->addWidget(secondaryLabel(QStringLiteral("of %1").arg(lineCount(workspace))));
    entryRow->addStretch();

    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // Return means Go, also once the sheet sits in its dialog, which would otherwise make the
    // first button its default.
    cancel->setAutoDefault(false);
    auto *goButton = new QPushButton(tr("Go"));
    goButton->setAutoDefault(true);
    goButton->setDefault(true);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(cancel);
    buttonRow->addWidget(goButton);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(title);
    column->addLayout(entryRow);
    column->addStretch();
    column->addLayout(buttonRow);

    connect(cancel, &QPushButton::clicked, this, [this] {
        // Set before dismissing, so that a go() arriving later does not move the editor after a
        // cancel.
        m_isDone = true;
        m_dismiss();
    });
    connect(goButton, &QPushButton::clicked, this, &GoToLineSheet::go);
    connect(m_field, &QLineEdit::returnPressed, this, &GoToLineSheet::go);
    // Focus given to the sheet itself ends up in the field.
    setFocusProxy(m_field);
}

void GoToLineSheet::present(Workspace &workspace)
{
    GoToLineSheet *shown = nullptr;
    // The builder writes to a local captured by reference, so it must run before this call
    // returns. If no sheet is built, the pointer stays null and no focus is set.
    SheetHost::present(size, [&workspace, &shown](const SheetHost::Dismiss &dismiss) {
        shown = new GoToLineSheet(workspace, dismiss);
        return shown;
    });
    // The number is typed at once, without a click into the field first.
    if (shown)
        shown->field()->setFocus();
}

std::optional<qint64> GoToLineSheet::lineNumber(const QString &entry)
{
    return IntegerEntry::parse(entry);
}

qint64 GoToLineSheet::lineCount(Workspace &workspace)
{
    EditorSession *session = activeSession(workspace);
    // At least 1 in every case, also without a session, which keeps the bounds of the clamp in
    // go() in order.
    return session ? std::max<qint64>(1, session->currentLineIndex().lineCount()) : 1;
}

void GoToLineSheet::go()
{
    // Return in the field reaches both the field and the sheet's default button.
    if (m_isDone)
        return;
    m_isDone = true;
    if (m_workspace) {
        const std::optional<qint64> number = lineNumber(m_field->text());
        // Without a number no session is looked up, and the sheet closes with the editor left
        // where it was.
        EditorSession *session = number ? activeSession(*m_workspace) : nullptr;
        if (session && session->textView())
            session->textView()->goToLine(std::clamp<qint64>(*number, 1, lineCount(*m_workspace)));
    }
    m_dismiss();
}
