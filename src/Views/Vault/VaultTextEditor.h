#pragma once

#include <QPlainTextEdit>
#include <QUuid>

class QMenu;
class VaultController;
struct VaultNote;

// The text of one vault note as the person edits it: plain text only, in the system's
// fixed-width font, wrapping at the view's width, with nothing corrected, completed or detected
// and a context menu of the four clipboard items alone. One is made for each note shown and
// never reused for another, so no undo step crosses from one note into the next.
//
// Only the person's changes reach the controller. Qt reports a text set in code as a change
// like any other; passed on, the editor's own emptying at a lock or a change of note, and the
// replacing of its text below, would write the note blank while the vault is still unlocked.
class VaultTextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    VaultTextEditor(VaultController &vault, const VaultNote &note, QWidget *parent = nullptr);
    ~VaultTextEditor() override;

    const QUuid &noteId() const { return m_noteId; }
    // Keeps the view in step with the note's text: nothing happens while they are equal (so typing
    // never resets the caret or the undo history); otherwise the text is replaced and the
    // selection kept as near to where it was as the new text allows.
    void showText(const QString &text);
    // Empties the text and its undo history, so nothing of the note stays in the view.
    void takeDown();

    // A selection of `location` and `length` (UTF-16 units) fitted into a text of `textLength`.
    struct Range {
        qsizetype location = 0;
        qsizetype length = 0;
        friend bool operator==(const Range &, const Range &) = default;
    };
    static Range clamped(Range selection, qsizetype textLength);

    // Cut, Copy, Paste and Select All, and nothing else: no service, spelling or formatting.
    QMenu *createContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Dropped and pasted rich text arrives as its plain text.
    void insertFromMimeData(const QMimeData *source) override;

private:
    void passOnEdit();
    // Sets the text on the program's behalf: no edit goes out for it.
    void replaceText(const QString &text);

    VaultController &m_vault;
    QUuid m_noteId;
    bool m_replacing = false;
    // The view's plain text as it stood after its last change, which the controller's list then
    // shares: so the note shown again after each keystroke is found unchanged without reading
    // the whole document back.
    QString m_text;
};
