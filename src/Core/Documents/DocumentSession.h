#pragma once

#include "Core/Panes/PreviewMode.h"
#include "Platform/TextRange.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class EditorDocument;
class QObject;

// What a document asks of one of its panes. The pane's editor session lives in a layer above
// the document (it holds views), so the document holds its sessions through this interface
// and makes them through a factory that layer installs at start-up. Main thread only.
class DocumentSession {
public:
    using Factory = std::function<std::unique_ptr<DocumentSession>(EditorDocument &document, const QUuid &paneID)>;

    virtual ~DocumentSession() = default;
    DocumentSession(const DocumentSession &) = delete;
    DocumentSession &operator=(const DocumentSession &) = delete;

    // The pane that shows the document; sessions of one document are found by it.
    virtual QUuid paneID() const = 0;
    virtual void setPaneID(const QUuid &paneID) = 0;

    // Ends the session for good: no more layout, repaints, caret reports or edits.
    virtual void tearDown() = 0;

    virtual void applySettings(bool onlyWhatChanged) = 0;
    virtual void syncFrames() = 0;
    virtual void refreshGutterWidth() = 0;
    virtual void updateCaretInfo() = 0;
    virtual void applySpellChecking() = 0;
    virtual void repaintVisible() = 0;

    // The pane's text view: its first selected range, its editability and its redisplay
    // (together with the gutter's).
    virtual TextRange selectedRange() const = 0;
    virtual void setSelectedRange(TextRange range) = 0;
    virtual void setEditable(bool editable) = 0;
    virtual void redisplay() = 0;

    // The whole text becomes `text` as one undoable edit named `actionName`, unless the pane
    // refuses the change (as a read-only pane does).
    virtual void replaceEntireText(const QString &text, const QString &actionName) = 0;
    // `range` becomes `text` as one undoable edit named `actionName`, asked of the pane's text
    // view first and announced like typing: false when the pane has no view, refuses the
    // change, or the range does not fit the text. A pane without views refuses.
    virtual bool replace(TextRange range, const QString &text, const QString &actionName)
    {
        (void)range, (void)text, (void)actionName;
        return false;
    }
    // How many ranges the pane's column (block) selection has; 1 when it has none.
    virtual qsizetype columnSelectionRangeCount() const { return 1; }

    // Set while the terminal fills the window: the pane's editor is then not on screen and
    // must not take the keyboard.
    virtual bool isEditorAreaCollapsed() const { return false; }
    virtual void setEditorAreaCollapsed(bool) {}
    // Gives the pane's text view the keyboard focus; nothing while it is in no window.
    virtual void focusTextView() {}
    // Selects a range that lies within the text, scrolls it into view and gives the text view
    // the keyboard unless the editor area is collapsed; a range beyond the text selects nothing.
    virtual void select(TextRange range) { setSelectedRange(range); }
    // The offset of the first character at the top of the visible text.
    virtual qsizetype topVisibleOffset() const { return 0; }
    // What the text commands (Cut, Toggle Comment, …) act on in this pane: its text view; none
    // for a pane without views.
    virtual QObject *commandTarget() const { return nullptr; }

    // How this pane shows a document that has a preview. The window writes it; the pane's
    // host reads it.
    PreviewMode previewMode() const { return m_previewMode; }
    void setPreviewMode(PreviewMode mode) { m_previewMode = mode; }
    // The offset at the top of the text when the pane last stopped showing the text, and
    // whether the host should scroll back to it when the text shows again.
    qsizetype anchorOffset() const { return m_anchorOffset; }
    void setAnchorOffset(qsizetype offset) { m_anchorOffset = offset; }
    bool wantsScrollToAnchor() const { return m_wantsScrollToAnchor; }
    void setWantsScrollToAnchor(bool wants) { m_wantsScrollToAnchor = wants; }

    // Sessions made from now on come from `factory`; with an empty one documents make none.
    static void setFactory(Factory factory);
    static bool hasFactory();
    // A new session from the installed factory, or none without one.
    static std::unique_ptr<DocumentSession> make(EditorDocument &document, const QUuid &paneID);

protected:
    DocumentSession() = default;

private:
    PreviewMode m_previewMode = PreviewMode::source;
    qsizetype m_anchorOffset = 0;
    bool m_wantsScrollToAnchor = false;
};
