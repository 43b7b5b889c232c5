#pragma once

#include "Core/Appearance/Theme.h"
#include "Editor/VirtualSpace.h"
#include "Text/TextView.h"

#include <QFont>
#include <QRawFont>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class CompletionPopup;
class EditorSessionInterface;
class SpellChecker;
struct LanguageDefinition;
struct TextEditInfo;

// The editing surface of one pane: the text view with what a code editor adds to it. One
// per editor session (a document shown in a pane); several panes on one document have several
// of these over the one text storage, each with its own selection, caret state and options.
//
// Every command that changes text goes through the base's edit step, `replaceCharacters`:
// it asks `shouldChangeText` (a read-only view refuses, and the undo step is registered
// there), replaces, announces through `didChangeText`, names the undo step and leaves a caret
// after each replacement; a command that wants another selection sets it afterwards. So each
// command is exactly one named undo step.
//
// The view does not own its font, tab interval, wrapping or editability: the session sets
// them, together with the options below, from the user's settings.
class CodeTextView : public TextView {
    Q_OBJECT

public:
    // A line's start and the length of its content without the line terminator.
    struct LineBounds {
        qsizetype start = 0;
        qsizetype contentLength = 0;

        friend bool operator==(const LineBounds &, const LineBounds &) = default;
    };

    explicit CodeTextView(TextStorage *storage, UndoManager *undoManager = nullptr, QWidget *parent = nullptr);
    ~CodeTextView() override;

    // --- Session and colours ----------------------------------------------------------------
    EditorSessionInterface *session() const;
    void setSession(EditorSessionInterface *session);

    const Theme &theme() const { return m_theme; }
    // Stores the theme; `applyTheme()` shows it.
    void setTheme(const Theme &theme) { m_theme = theme; }
    // Background, text, caret and selection colours from `theme()`, and a full repaint.
    void applyTheme();

    // --- Display options (each repaints) ----------------------------------------------------
    bool showsInvisibles() const { return m_showsInvisibles; }
    void setShowsInvisibles(bool shows);
    bool showsIndentGuides() const { return m_showsIndentGuides; }
    void setShowsIndentGuides(bool shows);
    bool showsWrapIndicators() const { return m_showsWrapIndicators; }
    void setShowsWrapIndicators(bool shows);
    bool highlightsCurrentLine() const { return m_highlightsCurrentLine; }
    void setHighlightsCurrentLine(bool highlights);

    // --- Typing options ---------------------------------------------------------------------
    // Columns of one indentation level and of a soft tab. Used as a divisor: a width below 1
    // (a hand-edited preference) is taken as 1.
    int indentWidth() const { return m_indentWidth; }
    void setIndentWidth(int width);
    bool usesSpacesForTabs() const { return m_usesSpacesForTabs; }
    void setUsesSpacesForTabs(bool uses) { m_usesSpacesForTabs = uses; }
    bool autoIndents() const { return m_autoIndents; }
    void setAutoIndents(bool indents) { m_autoIndents = indents; }
    bool autoClosesBrackets() const { return m_autoClosesBrackets; }
    void setAutoClosesBrackets(bool closes) { m_autoClosesBrackets = closes; }
    bool columnSelects() const { return m_columnSelects; }
    void setColumnSelects(bool selects) { m_columnSelects = selects; }
    bool completesWhileTyping() const { return m_completesWhileTyping; }
    void setCompletesWhileTyping(bool completes) { m_completesWhileTyping = completes; }

    // --- Virtual space and column selection (CodeTextViewColumns.cpp, ...VirtualSpace.cpp) ----
    // Columns are counted in UTF-16 units from the start of a line (a tab is one column), and
    // every row edge and caret they give lies on a character boundary: never inside a
    // surrogate pair or a grapheme cluster (a column that falls inside one means its start).

    // A corner of a column rectangle: a line (from 0) and a column, which may lie past the
    // line's end.
    struct ColumnCorner {
        qsizetype line = 0;
        qsizetype column = 0;

        friend bool operator==(const ColumnCorner &, const ColumnCorner &) = default;
    };
    // Where the keyboard moves the free corner of a column selection.
    enum class ColumnStep { left, right, up, down };

    bool allowsVirtualSpace() const { return m_allowsVirtualSpace; }
    void setAllowsVirtualSpace(bool allows) { m_allowsVirtualSpace = allows; }
    // The rows of a column selection, or the carets a column edit left; a column selection
    // only when there are two or more. They are always what is shown selected: any other
    // change of the selection ends them, so a keystroke never edits rows no longer shown.
    const QList<TextRange> &columnRanges() const { return m_columnRanges; }
    // Sets the rows without selecting them.
    void setColumnRanges(const QList<TextRange> &ranges) { m_columnRanges = ranges; }
    bool hasColumnSelection() const { return m_columnRanges.size() >= 2; }
    // Makes the rectangle between two offsets the selection: for every line between theirs,
    // the part between their two columns (empty where the line is shorter).
    void selectColumn(qsizetype fromCharacter, qsizetype toCharacter);
    // The same between two corners; `head` is the one the mouse and keyboard move.
    void selectRectangle(ColumnCorner anchor, ColumnCorner head);
    // Moves the head corner of the column selection one character or line, starting a
    // rectangle at the selection when there is none.
    void extendColumnSelection(ColumnStep step);
    // Where a column edit goes: the column selection's rows, or else one caret per line of a
    // selection over several lines, at the selection's start column (or the end of a shorter
    // line). None for a selection within one line.
    QList<TextRange> columnEditTargets() const;

    // How many columns beyond its line's end the caret stands; the caret is drawn there.
    int virtualColumns() const { return m_virtualColumns; }
    void setVirtualColumns(int columns);
    bool isPlacingVirtualCaret() const { return m_isPlacingVirtualCaret; }
    // The column that consecutive Up and Down moves aim at in virtual space.
    std::optional<qsizetype> verticalTargetColumn() const { return m_verticalTargetColumn; }

    // --- Spelling ---------------------------------------------------------------------------
    // The words underlined as misspelled, in text order. The session checks what the pane
    // shows and sets them; an edit moves those after it and drops those it touches, until
    // the next check.
    const QList<TextRange> &misspelledRanges() const { return m_misspelledRanges; }
    void setMisspelledRanges(const QList<TextRange> &ranges);
    // Where the context menu of a misspelled word finds its corrections; none offers none.
    const SpellChecker *spellChecker() const { return m_spellChecker; }
    void setSpellChecker(const SpellChecker *checker) { m_spellChecker = checker; }
    // The name of the undo step of a correction chosen from the context menu.
    static QString spellingCorrectionActionName();

    // --- Commands ---------------------------------------------------------------------------
    // Puts the caret at the start of a 1-based line (clamped to the first and last line),
    // scrolls it into view and centres it. Needs the session's line index: nothing without one.
    void goToLine(qint64 line);
    // The language of the shown document, whose comment markers the comment commands use;
    // plain text without a session.
    const LanguageDefinition &language() const;

    // --- Line and block commands (CodeTextViewLineCommands.cpp) -------------------------------
    // Each is one named undo step ("Toggle Comment", "Duplicate Line", "Sort Lines", …) or,
    // when it has nothing to do, no step at all. They work on every selected range: a command
    // on lines takes the whole lines each range touches (`selectedLineBlocks()`).
    //
    // Puts the language's line-comment token after the indentation of every non-blank line, or
    // takes it off when every non-blank line already starts with it; the block comment instead
    // when the language has no line comment. Selects the rewritten lines.
    void toggleLineComment(const LanguageDefinition &language);
    // Wraps each non-empty selection in the block markers, or unwraps one that starts and ends
    // with them, and selects the new text. Beeps when the language has no block markers.
    void toggleBlockComment(const LanguageDefinition &language);
    // A caret's line is copied above itself (the caret moves into the copy below); a selection
    // is copied after itself and stays selected.
    void duplicateSelectionOrLine();
    // Removes the selected lines, leaving a caret where they began.
    void deleteCurrentLine();
    // Swaps the selected lines with the line above (or below); the selection moves with them.
    void moveLine(bool up);
    // Joins the selected lines, or a caret's line and the next, trimmed, with single spaces.
    void joinLines();
    // Puts one indentation unit before, or takes one off, every selected line.
    void indentSelection();
    void outdentSelection();
    // The selected lines, or the whole text when nothing is selected, sorted as the file
    // browser sorts names, without repeated lines, or without blank lines.
    void sortSelectedLines(bool ascending);
    void removeDuplicateLines();
    void removeEmptyLines();
    // Converts every non-empty selection and selects the new text; nothing for carets alone.
    void convertCase(QString (*conversion)(QStringView), const QString &actionName);
    // The whole lines the selected ranges touch, in text order, merged where they meet.
    QList<TextRange> selectedLineBlocks() const;

    // --- Typing (CodeTextViewTyping.cpp) ------------------------------------------------------
    // Fills virtual space before typed text, types into every row of a column selection,
    // overwrites in overwrite mode and closes brackets and quotes (or steps over a closer).
    using TextView::insertText;
    void insertText(const QString &text, TextRange replacementRange) override;
    // Return, indented like its line and one level deeper after an opening bracket or ":".
    void insertNewline() override;
    // Tab indents a selection of lines, or inserts spaces to the next tab stop.
    void insertTab() override;
    // Shift+Tab outdents.
    void insertBacktab() override;
    // Backspace walks back through virtual space, deletes in every row of a column selection,
    // removes an empty bracket pair or a soft tab whole.
    void deleteBackward() override;
    // Delete in a column selection removes the character after each caret, except at a line's
    // end, as one step.
    void deleteForward() override;
    // Replaces one range per row as one undo step named `actionName`, leaving a caret after
    // each replacement, which become the column carets; deleting backwards, an empty row loses
    // the character before its caret (a row at its line's start is left alone). False when
    // nothing could be edited or the view refused (a read-only document).
    bool editColumnSelection(const QList<TextRange> &ranges, const QStringList &replacements,
                             bool deletingBackwards, const QString &actionName);

    // --- Word completion (CodeTextViewCompletion.cpp) -----------------------------------------
    // The pause after the last change before completions are offered by themselves.
    static constexpr int completionDelay = 350;
    // Every change (re)starts the pause, when completion while typing is on.
    void didChangeText() override;
    void scheduleCompletion();
    bool isCompletionScheduled() const;
    // The partial word before the caret: the word characters just before the primary
    // selection's end.
    TextRange rangeForUserCompletion() const;
    // What completes the partial word in `range`: the language's keywords and types and the
    // words of the text around it that are longer and start with it, each once, shortest
    // first. None for an empty range or one past the text.
    QStringList completions(TextRange partialWordRange) const;
    // The words of the text around `range` (200,000 units from 100,000 before it) longer
    // than `prefix` that start with it, in text order, repeats included.
    QStringList documentWords(const QString &prefix, TextRange range) const;
    // Offers completions of the word before the caret (the command "editor.complete").
    virtual void complete();
    bool isShowingCompletions() const;
    // The list on screen, if any was ever shown.
    CompletionPopup *completionPopup() const;
    // Replaces the partial word by `word` as one undo step.
    void acceptCompletion(const QString &word);
    void dismissCompletions();

    // The editor's items of the context menu.
    void contextToggleComment();
    void contextDuplicateLine();

    // The edit step of every command that changes text: asks whether `ranges` may become
    // `replacements` (a refusal, as from a read-only view, changes nothing and answers false),
    // replaces them in one batch, announces the change, names the undo step `actionName`,
    // then selects `selection` (or leaves a caret after each replacement when it is empty).
    bool performEdit(const QList<TextRange> &ranges, const QStringList &replacements, const QString &actionName,
                     const QList<TextRange> &selection = {});

    // The line holding `offset` (clamped to the text): its start and its content length
    // without any trailing "\n", "\r", U+2028 or U+2029.
    LineBounds lineBounds(qsizetype offset) const;
    // The width of one space in the view's font: the editor's column.
    qreal characterWidth() const;

    // --- Overrides of the text view ---------------------------------------------------------
    // A change of the selection made by anything but the view's own column and virtual-caret
    // placement ends the column selection and leaves virtual space.
    void setSelectedRanges(const QList<TextRange> &ranges) override;
    using TextView::moveSelection;
    void moveSelection(Movement movement, bool extendSelection) override;
    // Right at a line's end goes into virtual space when it is allowed, Left walks back out
    // of it; Up and Down keep their column across shorter lines there.
    void moveLeft() override;
    void moveRight() override;
    void moveUp() override;
    void moveDown() override;
    // A column selection is copied one row per line (empty rows too), cut row by row leaving
    // its carets, and a paste of one line, or of as many lines as rows, goes row by row.
    void cut() override;
    void copy() override;
    void paste() override;
    // With the corrections of the misspelled word the menu was opened on at the top.
    QMenu *createContextMenu() override;
    // Under the text: the current-line band, indentation guides, invisible marks and wrap
    // indicators, each when its option is on, and the underlines of misspelled words.
    void drawBackground(QPainter &painter, const QRectF &rect) override;
    // The caret, moved right by the virtual columns.
    void drawInsertionPoint(QPainter &painter, const QRectF &rect, const QColor &color, bool turnedOn) override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Alt+drag (so also Ctrl+Alt+drag, for window managers that take Alt+drag), or any
    // drag in column-selection mode, selects a rectangle; Shift extends the one there is.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // One range's part of a keystroke: what replaces it, and what is selected afterwards,
    // counted from where the replacement starts.
    struct TypedEdit {
        TextRange range;
        QString text;
        TextRange selection;
        // Typing a closer in front of the same closer: nothing needs to change.
        bool stepsOver = false;
    };

    // Line commands (CodeTextViewLineCommands.cpp).
    // Replaces each block by its new text and selects the new texts. Unless `evenUnchanged`,
    // nothing happens when no text changes.
    bool rewriteBlocks(const QList<TextRange> &blocks, const QStringList &texts, const QString &actionName,
                       bool evenUnchanged = false);
    // Replaces every non-empty selection by what `rewrite` makes of it, and selects the results;
    // nothing for carets alone.
    void rewriteSelections(const QString &actionName, const std::function<QString(QStringView text)> &rewrite);
    void transformLines(const QString &actionName, const std::function<QString(QStringView block)> &transform);
    void transformLinesBlock(const QString &actionName, const std::function<QString(QStringView block)> &transform);
    // The line blocks of `ranges`, merged where they overlap, and also where they only meet
    // unless `keepMeeting`.
    QList<TextRange> mergedLineBlocks(const QList<TextRange> &ranges, bool keepMeeting = false) const;
    QString textOf(TextRange range) const;
    // Spaces of one indentation level, or a tab.
    QString indentationUnit() const;

    // Typing (CodeTextViewTyping.cpp).
    // Types every edit as one keystroke and selects what each asks for.
    bool type(const QList<TypedEdit> &edits);
    // What the overwrite and pair rules make of typing `text` over `range`; none when they
    // leave it to ordinary typing.
    std::optional<TypedEdit> ruledEdit(const QString &text, TextRange range, bool overwrites) const;
    bool overwrites(const QString &text, bool ordinaryTyping) const;
    // What Backspace removes before a caret: an empty pair, a soft tab, or one code point.
    TextRange backspaceRange(qsizetype caret) const;
    TypedEdit newlineEdit(TextRange range) const;
    // Types spaces for the virtual columns at `range`, leaving the virtual caret state clear.
    void fillVirtualSpace(TextRange range);
    void clearVirtualCaretState();
    bool isWholeCharacterAt(qsizetype offset) const;

    // Columns (CodeTextViewColumns.cpp).
    struct Rectangle {
        ColumnCorner anchor;
        ColumnCorner head;
    };
    QList<TextRange> rectangleRows(const Rectangle &rectangle) const;
    // The start of the character (grapheme cluster) that holds `offset`; `offset` itself at
    // a boundary.
    qsizetype characterStart(qsizetype offset) const;
    // The offset of `column` in the line starting at `lineStart` with `contentLength` units,
    // the line's end for a column past it, on a character boundary.
    qsizetype offsetOfColumn(qsizetype lineStart, qsizetype contentLength, qsizetype column) const;
    ColumnCorner cornerAt(qsizetype offset, qsizetype virtualColumns = 0) const;
    // Under a point in view coordinates; past a line's end the columns go on in space widths.
    ColumnCorner cornerAtPoint(const QPointF &point) const;
    bool isColumnGesture(const QMouseEvent *event) const;
    void beginColumnDrag(const QMouseEvent *event);
    void columnsFollowEdit();
    void endColumnSelection();
    // One row of text per row of the column selection.
    QString columnText() const;

    // Virtual space (CodeTextViewVirtualSpace.cpp).
    void placeVirtualCaret(VirtualSpace::Caret caret);
    bool moveVertically(qsizetype lines);
    void placeCaretInVirtualSpace(const QPointF &clickedAt);
    // The single caret, when the selection is exactly one caret.
    std::optional<qsizetype> soleCaret() const;

    // Completion (CodeTextViewCompletion.cpp).
    void runScheduledCompletion();
    // Brings the list up to date with the word before the caret after a keystroke, or closes
    // it when there is nothing left to complete.
    void refreshCompletions();
    // Moves the list through its entries, accepts or dismisses it; false for keys it leaves
    // to typing.
    bool handleCompletionKey(QKeyEvent *event);
    // Whether the list takes this key while it is shown, before any shortcut of the window.
    bool isCompletionKey(const QKeyEvent *event) const;
    void showCompletions(const QStringList &candidates, TextRange partialWord);
    // Puts the list under the start of the partial word, or above it where there is no room.
    void placeCompletions(TextRange partialWord);

    // A mark drawn many times per frame: its glyph, shaped once in the font that has it.
    struct MarkGlyph {
        QRawFont font;
        quint32 glyph = 0;
        qreal ascent = 0;
        qreal width = 0;
        QString text;
    };
    struct Marks {
        QFont font;
        MarkGlyph space;
        MarkGlyph tab;
        MarkGlyph lineFeed;
        MarkGlyph wrap;
    };

    static constexpr bool isLineTerminator(QChar c)
    {
        return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
    }

    // Drawing (CodeTextViewDrawing.cpp). `area` is the part of the view being painted, in
    // view coordinates, already cut to the visible rectangle.
    void drawCurrentLine(QPainter &painter, const QRectF &area);
    // The band behind the caret's line, in view coordinates; empty when none is drawn.
    QRectF currentLineBand() const;
    // Repaints the band where it was and where it is, when the caret changed lines.
    void followCurrentLine();
    void drawIndentGuides(QPainter &painter, const QRectF &area);
    void drawInvisibles(QPainter &painter, const QRectF &area);
    void drawWrapIndicators(QPainter &painter, const QRectF &area);
    void drawMisspellings(QPainter &painter, const QRectF &area);

    // Spelling (CodeTextViewSpelling.cpp).
    void misspellingsFollowEdit(const TextEditInfo &info);
    // The misspelled word at `offset` (or ending there), if any.
    std::optional<TextRange> misspellingAt(qsizetype offset) const;
    // Puts the corrections of the word at `m_menuOffset` at the top of `menu`.
    void addCorrections(QMenu *menu);
    // The characters of the rows that `area` (view coordinates) touches.
    TextRange characterRangeIn(const QRectF &area) const;
    // From the top of a line's first row to the bottom of its last, in view coordinates.
    QRectF lineRowsRect(qsizetype start, qsizetype contentEnd) const;
    const Marks &marks();
    static MarkGlyph shapedMark(const QString &text, const QFont &font);
    static void drawMarks(QPainter &painter, const MarkGlyph &mark, const QList<QPointF> &topLefts);

    // Openers and their closers, for auto-closing.
    static constexpr std::array<std::pair<char16_t, char16_t>, 6> pairs{{
        {u'(', u')'},
        {u'[', u']'},
        {u'{', u'}'},
        {u'"', u'"'},
        {u'\'', u'\''},
        {u'`', u'`'},
    }};

    QPointer<EditorSessionInterface> m_session;
    Theme m_theme = Theme::defaultLight();
    bool m_showsInvisibles = false;
    bool m_showsIndentGuides = true;
    bool m_showsWrapIndicators = false;
    bool m_allowsVirtualSpace = false;
    bool m_highlightsCurrentLine = true;
    QRectF m_currentLineBand;
    int m_indentWidth = 4;
    bool m_usesSpacesForTabs = true;
    bool m_autoIndents = true;
    bool m_autoClosesBrackets = true;
    bool m_columnSelects = false;
    bool m_completesWhileTyping = false;
    QList<TextRange> m_columnRanges;
    int m_virtualColumns = 0;
    std::optional<qsizetype> m_verticalTargetColumn;
    bool m_isPlacingVirtualCaret = false;
    // Set while the view's own column operations change the selection.
    bool m_isSelectingColumns = false;
    // The rectangle the column selection was made from, while it lasts; the keyboard and
    // Shift-clicks move its head.
    std::optional<Rectangle> m_rectangle;
    bool m_isDraggingColumns = false;

    std::optional<Marks> m_marks;

    QTimer m_completionTimer;
    QPointer<CompletionPopup> m_completionPopup;
    // Counts of text changes and of lists shown, telling what a keystroke did.
    quint64 m_textChanges = 0;
    quint64 m_completionShows = 0;
    // The partial word the text was last read for, and what it offered: while typing only
    // lengthens that word (or deletes back to it) the list is narrowed from these instead of
    // reading the text again.
    qsizetype m_completionStart = -1;
    QString m_completionPrefix;
    QStringList m_completionCandidates;

    QList<TextRange> m_misspelledRanges;
    const SpellChecker *m_spellChecker = nullptr;
    // Where the context menu being made was asked for: a click's offset, or the selection's.
    qsizetype m_menuOffset = -1;
};
