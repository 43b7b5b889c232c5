#pragma once

#include "Core/Appearance/Theme.h"
#include "Core/Documents/DocumentSession.h"
#include "Core/Plugins/PluginEditorTarget.h"
#include "Editor/EditorSessionInterface.h"
#include "Platform/TextRange.h"
#include "Text/TextReplacementResult.h"

#include <QFont>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <optional>
#include <vector>

class TextReplacements;
class DocumentHighlighting;
class DocumentMapView;
class EditorContainerView;
class EditorDocument;
class GutterView;
class TextLayout;
class TextStorage;

// One document shown in one pane: the pane's text view (with its own layout over the
// document's one text storage and undo history), its gutter and document map, and the
// container that lays the three out. Applies the user's settings to them, keeps syntax colours
// painted as the text changes and scrolls, tells every other pane of the document about an
// edit made here, and publishes where this pane's caret and selection stand (each pane of a
// document has its own).
//
// The document makes, moves and ends its sessions (`EditorDocument::session`); the views
// belong to the session: a pane hosts `containerView()` without taking it over, and the views
// go when the session is torn down. Main thread only.
class EditorSession final : public EditorSessionInterface, public DocumentSession, public PluginEditorTarget {
    Q_OBJECT
    Q_PROPERTY(qint64 caretLine READ caretLine NOTIFY caretLineChanged)
    Q_PROPERTY(qint64 caretColumn READ caretColumn NOTIFY caretColumnChanged)
    Q_PROPERTY(qint64 caretOffset READ caretOffset NOTIFY caretOffsetChanged)
    Q_PROPERTY(qint64 selectionCharacters READ selectionCharacters NOTIFY selectionCharactersChanged)
    Q_PROPERTY(qint64 selectionRanges READ selectionRanges NOTIFY selectionRangesChanged)

public:
    // Edits and scrolls that come within this many milliseconds of each other repaint once.
    static constexpr int highlightDelay = 20;
    // How far a bracket's partner is looked for, in units from the bracket.
    static constexpr qsizetype bracketScanLimit = 20'000;
    // The languages whose text is prose, spell checked while the preference says so.
    static const QStringList &proseLanguageIDs();

    EditorSession(EditorDocument &document, const QUuid &paneID);
    ~EditorSession() override;

    // Documents make EditorSessions from now on. Called once at start-up.
    static void installAsDocumentSessions();
    // The session of `document` in `pane`, made when the pane has none yet.
    static EditorSession *in(EditorDocument &document, const QUuid &pane);

    // --- What the session is made of ----------------------------------------------------------
    EditorDocument &document() const override { return *m_document; }
    const QUuid &documentID() const { return m_documentID; }
    QUuid paneID() const override { return m_paneID; }
    void setPaneID(const QUuid &paneID) override { m_paneID = paneID; }
    // The views, until the session is torn down. The text view is its own scroll area.
    CodeTextView *textView() const override;
    QObject *commandTarget() const override;
    GutterView *gutter() const;
    DocumentMapView *documentMap() const;
    EditorContainerView *containerView() const;
    // The pane's own layout of the shared text.
    TextLayout *layoutManager() const;
    TextStorage &storage() const;

    // --- Pane state the window model writes ---------------------------------------------------
    // True while the window's terminal panel fills the editor area: the text view then never
    // takes the keyboard.
    bool isEditorAreaCollapsed() const override { return m_isEditorAreaCollapsed; }
    void setEditorAreaCollapsed(bool collapsed) override { m_isEditorAreaCollapsed = collapsed; }
    void focusTextView() override;
    // The preview mode and the scroll anchor are the document session's.

    bool isTornDown() const { return m_isTornDown; }
    // The theme the text was last repainted in.
    const std::optional<Theme> &paintedTheme() const { return m_paintedTheme; }
    // Whether a repaint is waiting for `highlightDelay` to pass.
    bool isHighlightPending() const { return m_pendingHighlight.isActive(); }
    // Whether the text is checked for spelling as it is typed.
    bool isSpellChecking() const { return m_isSpellChecking; }
    // Whether a spelling check is waiting for `highlightDelay` to pass.
    bool isSpellCheckPending() const { return m_pendingSpelling.isActive(); }

    // --- Settings, layout and painting --------------------------------------------------------
    // Applies every preference to the pane. With `onlyWhatChanged` (the preference
    // subscription) the text is re-themed and repainted only when the theme is not the one
    // last painted, and the storage re-attributed only when it does not carry the current
    // font and tab interval throughout; everything else is applied every time.
    void applySettings(bool onlyWhatChanged) override;
    // Colours the text again from the first line, painting the visible lines now.
    void repaintVisible() override;
    // Lays out what is visible for the current viewport and text.
    void syncFrames() override;
    // Sizes the gutter for the current number of lines.
    void refreshGutterWidth() override;
    void setWordWrap(bool wraps);
    // Turns spell checking on or off for the document's language and the preference; when on,
    // what the pane shows is checked shortly, and again after every repaint and scroll.
    void applySpellChecking() override;
    // Repaints once `highlightDelay` passes without another request.
    void scheduleHighlight();
    // Checks the spelling of what the pane shows, once `highlightDelay` passes without
    // another request; nothing while spell checking is off.
    void scheduleSpellCheck();

    // The value of the text-style attribute for `font` with tab stops every `tabInterval`
    // points: only ever compared, it tells whether text already carries them.
    static QString textStyleValue(const QFont &font, qreal tabInterval);
    // Whether the whole text carries `value` under `key` (an empty text does).
    static bool carriesThroughout(const TextStorage &storage, const QString &key, const QVariant &value);

    // --- Caret, selection and scrolling -------------------------------------------------------
    // Where this pane's caret and first selection stand, as `updateCaretInfo` last read them:
    // the caret's line and column (both from 1; the column in UTF-16 units from the line start,
    // plus virtual columns), its offset, the selection's length in units and the number of
    // lines it spans (0 with nothing selected). They change with every keystroke, so each has
    // its own change signal, sent only when it changes.
    qint64 caretLine() const { return m_caretLine; }
    qint64 caretColumn() const { return m_caretColumn; }
    qint64 caretOffset() const { return m_caretOffset; }
    qint64 selectionCharacters() const { return m_selectionCharacters; }
    qint64 selectionRanges() const { return m_selectionRanges; }
    // Reads the figures above from the text view again.
    void updateCaretInfo() override;
    // Selects a range that lies within the text, scrolls it into view and, unless the editor
    // area is collapsed, gives the text view the keyboard. Any other range is ignored.
    void select(TextRange range) override;
    // The offset of the first character at the top of the visible text.
    qsizetype topVisibleOffset() const override;
    // Scrolls so that the line holding `offset` is at the top, as far as the text allows.
    void scroll(qsizetype toOffset);

    // --- Undoable replacement -----------------------------------------------------------------
    // Replaces a range that lies within the text as one undo step named `actionName`; false,
    // changing nothing, for any other range, after teardown, or when the view refuses.
    bool replace(TextRange range, const QString &with, const QString &actionName) override;
    // The same for several ranges at once, in text order and apart from each other: one batch
    // of the storage, one undo step, and the selection moved along as by any edit.
    bool replace(const QList<TextRange> &ranges, const QStringList &with, const QString &actionName);
    // The same for replacements kept as one edit (a Replace All of many matches), with the text
    // they make when a worker wrote it beforehand from the text as it is now.
    bool replace(const TextReplacements &replacements, const QString &actionName,
                 std::optional<TextReplacementResult> result = std::nullopt);
    void replaceEntireText(const QString &with, const QString &actionName) override;

    // --- Find and bracket marks (this pane only) ----------------------------------------------
    const QList<TextRange> &findHighlightRanges() const { return m_findHighlightRanges; }
    const QList<TextRange> &bracketHighlightRanges() const { return m_bracketHighlightRanges; }
    void setFindHighlights(const QList<TextRange> &ranges);
    void updateBracketHighlight();

    // --- Bookmarks ----------------------------------------------------------------------------
    // To the next (or previous) bookmarked line, wrapping around; a beep without bookmarks.
    void goToBookmark(bool previous);
    void toggleBookmark(qint64 line) override;
    // Deletes every bookmarked line as one undo step.
    void removeBookmarkedLines();

    // --- What the document asks of its panes --------------------------------------------------
    void tearDown() override;
    TextRange selectedRange() const override;
    // The rows of the text view's column selection; 1 without one.
    qsizetype columnSelectionRangeCount() const override;
    void setSelectedRange(TextRange range) override;
    void setEditable(bool editable) override;
    void redisplay() override;

    // --- The plug-in host's view ----------------------------------------------------------------
    QString pluginDisplayName() const override;
    std::optional<QString> pluginPath() const override;
    QString pluginLanguageID() const override;
    bool pluginIsReadOnly() const override;
    QString pluginText() const override;
    TextRange pluginSelectedRange() const override;
    void pluginSelect(TextRange range) override;
    bool pluginReplace(TextRange range, const QString &with, const QString &actionName) override;

signals:
    void caretLineChanged();
    void caretColumnChanged();
    void caretOffsetChanged();
    void selectionCharactersChanged();
    void selectionRangesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasViews() const;
    DocumentHighlighting *highlighter() const;
    // One highlighting pass over what this pane shows.
    void highlightPass();
    // Colours the lines just edited here at once, before the edit's repaint.
    void highlightEditedLines();
    void markFindRanges();
    // Underlines the misspelled words of the visible lines and some lines around them.
    void checkSpelling();
    // What `checkSpelling` reads: the visible lines and a margin, never the whole of a long text.
    TextRange spellingRange() const;
    // Background marks of this pane's layout over the ranges that lie within the text.
    void mark(const QList<TextRange> &ranges, const QColor &colour);
    void unmark(const QList<TextRange> &ranges);
    void publishFigure(qint64 &figure, qint64 value, void (EditorSession::*changed)());

    // From the text view.
    void textDidChange();
    void textViewDidChangeSelection();
    // From the scroll bars and the viewport.
    void boundsDidChange();
    void sidewaysBoundsDidChange();
    void viewportDidResize();

    EditorDocument *m_document;
    const QUuid m_documentID;
    QUuid m_paneID;
    TextStorage &m_storage;

    QPointer<CodeTextView> m_textView;
    QPointer<GutterView> m_gutter;
    QPointer<DocumentMapView> m_documentMap;
    QPointer<EditorContainerView> m_containerView;

    QMetaObject::Connection m_settingsSubscription;
    std::vector<QMetaObject::Connection> m_observations;
    QTimer m_pendingHighlight;
    QTimer m_pendingSpelling;
    QList<TextRange> m_bracketHighlightRanges;
    QList<TextRange> m_findHighlightRanges;
    bool m_isTornDown = false;
    bool m_isEditorAreaCollapsed = false;
    std::optional<Theme> m_paintedTheme;
    bool m_isSpellChecking = false;
    // Where typing here last left the caret. While the caret stays there the word at it is
    // likely still being typed, and is left unmarked until the caret moves away.
    qsizetype m_typingCaret = -1;
    bool m_spellingHeldBack = false;
    qint64 m_caretLine = 1;
    qint64 m_caretColumn = 1;
    qint64 m_caretOffset = 0;
    qint64 m_selectionCharacters = 0;
    qint64 m_selectionRanges = 0;
};
