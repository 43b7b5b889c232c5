/*
 * Edits the text of one note as plain text and passes each change to the vault. Text flows both
 * ways: `passOnEdit` sends what is typed, `showText` takes in what the vault holds. `m_text`
 * remembers the text last seen by either, so an edit coming back is recognised, and `m_replacing`
 * keeps text set by the code from being reported as typed.
 */
#include "Views/Vault/VaultTextEditor.h"

#include "Core/Vault/VaultController.h"
#include "Core/Vault/VaultNote.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>

#include <algorithm>

namespace {

constexpr int noteTextMargin = 12;
constexpr int noteTextPointSize = 14;

} // namespace

VaultTextEditor::VaultTextEditor(VaultController &vault, const VaultNote &note, QWidget *parent)
    : QPlainTextEdit(parent), m_vault(vault), m_noteId(note.id)
{
    setObjectName(QStringLiteral("vaultTextEditor"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(noteTextPointSize);
    setFont(font);
    document()->setDocumentMargin(noteTextMargin);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    // Input methods are told to correct and predict nothing.
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    setUndoRedoEnabled(true);
    replaceText(note.text);
    connect(this, &QPlainTextEdit::textChanged, this, &VaultTextEditor::passOnEdit);
}

VaultTextEditor::~VaultTextEditor()
{
    // Touches only the document: `m_replacing` is set meanwhile, so the emptied text is not passed
    // to the vault as an edit.
    takeDown();
}

// Fits a selection into a text of another length. The start is limited first, so the room left for
// the length is never negative: start 8, length 5 in 10 characters becomes 8 and 2; start 12
// becomes 10 and 0.
VaultTextEditor::Range VaultTextEditor::clamped(Range selection, qsizetype textLength)
{
    const qsizetype location = std::clamp<qsizetype>(selection.location, 0, textLength);
    const qsizetype length = std::clamp<qsizetype>(selection.length, 0, textLength - location);
    return {location, length};
}

void VaultTextEditor::showText(const QString &text)
{
    // Comparing the pointers first settles the case of a shared string without reading a long text
    // through.
    if ((text.constData() == m_text.constData() && text.size() == m_text.size()) || text == m_text)
        return;
    // Read before the replacement, which resets the cursor.
    const QTextCursor before = textCursor();
    const Range kept = clamped({before.selectionStart(), before.selectionEnd() - before.selectionStart()}, text.size());
    replaceText(text);
    QTextCursor after(document());
    after.setPosition(int(kept.location));
    after.setPosition(int(kept.location + kept.length), QTextCursor::KeepAnchor);
    setTextCursor(after);
    ensureCursorVisible();
}

void VaultTextEditor::takeDown()
{
    replaceText(QString());
    document()->clearUndoRedoStacks();
}

void VaultTextEditor::replaceText(const QString &text)
{
    m_replacing = true;
    setPlainText(text);
    m_replacing = false;
    // Not `text` itself: the document changes some characters (a no-break space, a line
    // separator) on the way in.
    m_text = toPlainText();
}

void VaultTextEditor::passOnEdit()
{
    if (m_replacing)
        return;
    m_text = toPlainText();
    // A locked vault is sent nothing.
    if (m_vault.isUnlocked())
        m_vault.edit(m_noteId, std::nullopt, m_text);
}

QMenu *VaultTextEditor::createContextMenu()
{
    auto *menu = new QMenu(this);
    const bool selected = textCursor().hasSelection();
    menu->addAction(tr("Cu&t"), this, &QPlainTextEdit::cut)->setEnabled(selected);
    menu->addAction(tr("&Copy"), this, &QPlainTextEdit::copy)->setEnabled(selected);
    menu->addAction(tr("&Paste"), this, &QPlainTextEdit::paste)->setEnabled(canPaste());
    menu->addAction(tr("Select &All"), this, &QPlainTextEdit::selectAll);
    return menu;
}

void VaultTextEditor::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    // `popup` returns at once, so the menu has to outlive this call and deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void VaultTextEditor::insertFromMimeData(const QMimeData *source)
{
    // Takes only the plain text of what is pasted or dropped; content without any is ignored.
    if (source && source->hasText())
        insertPlainText(source->text());
}
