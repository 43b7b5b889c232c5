/*
 * Turns each keystroke into one edit per selected range, worked out before the text changes: the
 * range to replace, the new text, and the selection to leave, counted from the start of that text.
 * `type` applies such a batch in one go and then places the carets. Virtual columns are settled
 * first, then a column selection is tried, then the rules run range by range; input that no rule
 * claims goes to `TextView` unchanged. The caret in virtual space stands at the line's end in the
 * text, so code that edits there must first fill or drop the gap.
 */
#include "Editor/CodeTextView.h"

#include "Core/Documents/EditorDocument.h"
#include "Editor/EditorSessionInterface.h"
#include "Editor/LineEditing.h"
#include "Text/TextStorage.h"

#include <QInputMethodEvent>
#include <QTextBoundaryFinder>

#include <algorithm>

// What the editor does differently from the text view when the user types: virtual space,
// column typing, overwriting, bracket and quote pairs, indentation on Return, soft tabs and the
// Backspace rules. Input-method commits arrive through `insertText` like keys do, so every rule
// holds for them too.

namespace {

// Before these (or at the end of the text) an opener is completed with its closer.
constexpr QStringView closingContext = u" \t\n)]}>,;.";
// After these (blanks aside) Return indents one level deeper.
constexpr QStringView blockOpeners = u"{([:";
// Return between an opener and one of these puts the closer on a line of its own.
constexpr QStringView blockClosers = u"})]";

// Counts graphemes, not UTF-16 units: a letter with a combining accent passes although it is two
// units long, while "ab" has its first boundary at 1 of 2 and fails.
bool isSingleCharacter(const QString &text)
{
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    return finder.toNextBoundary() == text.size();
}

} // namespace

// --- Shared -----------------------------------------------------------------------------------

bool CodeTextView::type(const QList<TypedEdit> &edits)
{
    QList<TextRange> ranges;
    QStringList texts;
    for (const TypedEdit &edit : edits) {
        ranges.append(edit.range);
        texts.append(edit.text);
    }
    // When the replacement is refused the selection stays as it was, since the positions below
    // hold only for the changed text.
    if (!typeReplacing(ranges, texts))
        return false;
    QList<TextRange> selection;
    // The edits' ranges are in old offsets, so each start moves by what the earlier edits added or
    // removed; this needs them in ascending order. With "()" typed at carets 3 and 8, the first
    // caret lands at 4, the shift becomes 2, and the second lands at 8 + 2 + 1 = 11.
    qsizetype shift = 0;
    for (const TypedEdit &edit : edits) {
        const qsizetype start = edit.range.location + shift;
        selection.append(TextRange{start + edit.selection.location, edit.selection.length});
        shift += edit.text.size() - edit.range.length;
    }
    setSelectedRanges(selection);
    scrollRangeToVisible(TextRange{selectedRange().end(), 0});
    return true;
}

// False where the character at the offset takes more than one unit. Callers that replace or remove
// a single unit there ask first, so as not to cut such a character in two.
bool CodeTextView::isWholeCharacterAt(qsizetype offset) const
{
    return nextCharacter(offset) == offset + 1;
}

// Forgets the remembered column too, so that the next vertical move measures from where the caret
// then is.
void CodeTextView::clearVirtualCaretState()
{
    if (m_virtualColumns == 0 && !m_verticalTargetColumn)
        return;
    m_verticalTargetColumn.reset();
    setVirtualColumns(0);
}

void CodeTextView::fillVirtualSpace(TextRange range)
{
    // Copied before the reset, which sets the member to zero. The spaces then go straight to
    // `TextView`, past the typing rules.
    const int columns = m_virtualColumns;
    clearVirtualCaretState();
    TextView::insertText(QString(columns, u' '), range);
}

// --- Inserting text ---------------------------------------------------------------------------

void CodeTextView::insertText(const QString &text, TextRange replacementRange)
{
    if (m_virtualColumns >= 1) {
        // The caret first goes where it is drawn.
        fillVirtualSpace(replacementRange);
        // The fill has already used the given range, so the text follows at the caret it left. The
        // columns are zero by now, so this calls itself only once.
        insertText(text, TextRange{notFound, 0});
        return;
    }
    // Text with a line break, or a column edit that is refused, goes on to the ordinary path.
    if (m_columnRanges.size() >= 2 && !text.contains(u'\n')
        && editColumnSelection(m_columnRanges, QStringList(m_columnRanges.size(), text), false, tr("Column Typing")))
        return;

    // An explicit range stands in for the whole selection and also rules out overwriting.
    const bool ordinary = replacementRange.location == notFound;
    const QList<TextRange> targets = ordinary ? selectedRanges() : QList<TextRange>{replacementRange};
    const bool overwriting = overwrites(text, ordinary);
    QList<TypedEdit> edits;
    // One range with a rule is enough to send the whole batch through `type`; a pure step over
    // needs every range to be one.
    bool ruled = false;
    bool onlySteps = true;
    for (const TextRange &target : targets) {
        const std::optional<TypedEdit> edit = ruledEdit(text, target, overwriting);
        ruled |= edit.has_value();
        onlySteps &= edit && edit->stepsOver;
        // A range without a rule still joins the batch, as a plain replacement with the caret
        // after the text.
        edits.append(edit.value_or(TypedEdit{target, text, TextRange{text.size(), 0}}));
    }
    if (!ruled) {
        TextView::insertText(text, replacementRange);
        return;
    }
    if (onlySteps) {
        // Nothing is typed, so no undo step either. Beside other carets that do type, a step
        // over is the closer replaced by itself.
        QList<TextRange> carets;
        // No shift is needed, as the text stays the same: stepping over a closer at 7 puts the
        // caret at 8.
        for (const TypedEdit &edit : std::as_const(edits))
            carets.append(TextRange{edit.range.end(), 0});
        setSelectedRanges(carets);
        return;
    }
    type(edits);
}

bool CodeTextView::overwrites(const QString &text, bool ordinaryTyping) const
{
    if (!m_session || !m_session->document().overwriteMode() || !ordinaryTyping || text == u"\n"
        || !isSingleCharacter(text))
        return false;
    // A single non-empty range turns overwriting off for all the carets.
    const QList<TextRange> selection = selectedRanges();
    return std::all_of(selection.begin(), selection.end(), [](const TextRange &range) { return range.isEmpty(); });
}

// The order of the rules matters. Overwriting wins over pairing, except at the end of a line or of
// the text, where there is nothing to replace and the bracket rules apply. Stepping over comes
// before opening, or a pair whose two halves are the same character could never be closed by
// typing it.
std::optional<CodeTextView::TypedEdit> CodeTextView::ruledEdit(const QString &text, TextRange range,
                                                               bool overwriting) const
{
    const TextStorage *storage = textStorage();
    const qsizetype length = storage->length();
    const qsizetype at = range.location;
    if (overwriting && at < length && storage->characterAt(at) != u'\n') {
        // The whole character at the caret goes, never half of one.
        return TypedEdit{TextRange::fromBounds(at, nextCharacter(at)), text, TextRange{text.size(), 0}};
    }
    if (!m_autoClosesBrackets || text.size() != 1)
        return std::nullopt;
    const QChar c = text.front();
    const auto closes = [&](const auto &pair) { return pair.second == c.unicode(); };
    if (range.isEmpty() && at < length && storage->characterAt(at) == c && isWholeCharacterAt(at)
        && std::any_of(pairs.begin(), pairs.end(), closes))
        return TypedEdit{TextRange{at, 1}, text, TextRange{1, 0}, true};
    const auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first == c.unicode(); });
    if (pair == pairs.end())
        return std::nullopt;
    const QChar closer(pair->second);
    // A selection is wrapped, not replaced: "(" over "abc" gives "(abc)", and the selection {1, 3}
    // keeps "abc" selected.
    if (!range.isEmpty())
        return TypedEdit{range, c + textOf(range) + closer, TextRange{1, range.length}};
    // An opener typed right before a word stays single, so "(" before "foo" gives "(foo".
    if (at < length && !closingContext.contains(storage->characterAt(at)))
        return std::nullopt;
    return TypedEdit{range, QString(c) + closer, TextRange{1, 0}};
}

void CodeTextView::inputMethodEvent(QInputMethodEvent *event)
{
    // What is being composed shows where the caret is drawn, so the virtual space is filled
    // first, as for a typed character.
    if (m_virtualColumns >= 1 && isEditable() && !event->preeditString().isEmpty() && event->commitString().isEmpty())
        fillVirtualSpace(TextRange{notFound, 0});
    TextView::inputMethodEvent(event);
    refreshCompletions();
}

// --- Return -----------------------------------------------------------------------------------

CodeTextView::TypedEdit CodeTextView::newlineEdit(TextRange range) const
{
    // Read unit by unit: a line may be megabytes long, and only its two ends matter.
    const TextStorage *storage = textStorage();
    // The line is the one where the range starts, so a selection over several lines takes its
    // indentation from the first.
    const TextRange line = lineRangeForRange(TextRange{range.location, 0});
    qsizetype indentEnd = line.location;
    while (indentEnd < line.end() && (storage->characterAt(indentEnd) == u' ' || storage->characterAt(indentEnd) == u'\t'))
        ++indentEnd;
    const QString indent = textOf(TextRange::fromBounds(line.location, indentEnd));
    // Blanks before the caret are skipped, so an opener followed by spaces still counts as opening
    // a block.
    qsizetype beforeEnd = std::max(range.location, line.location);
    while (beforeEnd > line.location && LineEditing::isHorizontalSpace(storage->characterAt(beforeEnd - 1)))
        --beforeEnd;
    const bool opensBlock = beforeEnd > line.location && blockOpeners.contains(storage->characterAt(beforeEnd - 1));
    const QString extra = opensBlock ? indentationUnit() : QString();
    const QString opening = u'\n' + indent + extra;
    // With the caret between "{" and "}", an indentation of 4 and a unit of 4 spaces, the opening
    // is 1 + 4 + 4 = 9 units. The caret stops there, on the middle line, and the closer moves to a
    // third line indented by 4.
    if (opensBlock && range.location < storage->length() && blockClosers.contains(storage->characterAt(range.location)))
        return TypedEdit{range, opening + u'\n' + indent, TextRange{opening.size(), 0}};
    return TypedEdit{range, opening, TextRange{opening.size(), 0}};
}

void CodeTextView::insertNewline()
{
    // The gap is dropped, not filled, so Return in virtual space leaves no trailing spaces behind.
    clearVirtualCaretState();
    m_columnRanges.clear();
    if (!m_autoIndents) {
        TextView::insertNewline();
        return;
    }
    QList<TypedEdit> edits;
    for (const TextRange &range : selectedRanges())
        edits.append(newlineEdit(range));
    type(edits);
}

// --- Tab and Shift+Tab ------------------------------------------------------------------------

void CodeTextView::insertTab()
{
    const QList<TextRange> selection = selectedRanges();
    // Carets in a column each get the same tab or spaces, and stay a column.
    if (hasColumnSelection()
        && std::all_of(m_columnRanges.begin(), m_columnRanges.end(), [](const TextRange &row) { return row.isEmpty(); })) {
        QStringList texts;
        for (const TextRange &row : std::as_const(m_columnRanges)) {
            // Spaces reach to the next multiple of the indent width: at column 6 with a width of 4
            // that is 2, at column 8 it is 4. Columns count text units, so a tab counts as one.
            const qsizetype column = row.location - lineRangeForRange(TextRange{row.location, 0}).location;
            texts.append(m_usesSpacesForTabs ? QString(m_indentWidth - column % m_indentWidth, u' ') : QStringLiteral("\t"));
        }
        if (editColumnSelection(m_columnRanges, texts, false, tr("Column Typing")))
            return;
    }
    // A selection indents its lines, unless it is exactly one whole last line.
    const bool indents = std::any_of(selection.begin(), selection.end(), [this](const TextRange &range) {
        // Part of a line differs in length from its line and so indents; a whole line indents only
        // if its line break is selected too. The text is fetched only when the lengths match.
        return !range.isEmpty() && (range.length != lineRangeForRange(range).length || textOf(range).contains(u'\n'));
    });
    if (indents) {
        indentSelection();
        return;
    }
    if (!m_usesSpacesForTabs) {
        TextView::insertTab();
        return;
    }
    QList<TypedEdit> edits;
    for (const TextRange &range : selection) {
        const qsizetype column = range.location - lineRangeForRange(TextRange{range.location, 0}).location;
        const QString spaces(m_indentWidth - column % m_indentWidth, u' ');
        edits.append(TypedEdit{range, spaces, TextRange{spaces.size(), 0}});
    }
    // Several ranges go to `type` as one batch instead.
    if (edits.size() == 1) {
        // Through the typing rules, so that virtual space is filled first.
        insertText(edits.first().text, edits.first().range);
        return;
    }
    type(edits);
}

void CodeTextView::insertBacktab()
{
    outdentSelection();
}

// --- Backspace --------------------------------------------------------------------------------

TextRange CodeTextView::backspaceRange(qsizetype caret) const
{
    const TextStorage *storage = textStorage();
    const QChar before = storage->characterAt(caret - 1);
    const QChar at = storage->characterAt(caret);
    // With the caret at 5 between "(" and ")", the range is {4, 2} and both go.
    if (caret > 0 && caret < storage->length() && isWholeCharacterAt(caret)
        && std::any_of(pairs.begin(), pairs.end(),
                       [&](const auto &pair) { return pair.first == before.unicode() && pair.second == at.unicode(); }))
        return TextRange{caret - 1, 2};
    // At column 8 with a width of 4, four spaces before the caret go together; at column 6 just
    // one does. A column that is a positive multiple of the width also keeps the range within the
    // line.
    const qsizetype column = caret - lineRangeForRange(TextRange{caret, 0}).location;
    if (m_usesSpacesForTabs && caret >= m_indentWidth && column > 0 && column % m_indentWidth == 0
        && textOf(TextRange{caret - m_indentWidth, m_indentWidth}) == QString(m_indentWidth, u' '))
        return TextRange{caret - m_indentWidth, m_indentWidth};
    return TextRange::fromBounds(previousCodePoint(caret), caret);
}

void CodeTextView::deleteBackward()
{
    // Only the drawn caret moves back; the text is untouched until the columns are used up.
    if (m_virtualColumns >= 1) {
        setVirtualColumns(m_virtualColumns - 1);
        if (m_session)
            m_session->updateCaretInfo();
        return;
    }
    if (m_columnRanges.size() >= 2
        && editColumnSelection(m_columnRanges, QStringList(m_columnRanges.size(), QString()), true, tr("Column Delete")))
        return;
    // The rule is handed over as a function, so that each caret can get a range of its own.
    deleteRanges([this](qsizetype caret) { return backspaceRange(caret); }, true);
}
