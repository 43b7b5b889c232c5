/*
 * Builds replacement texts for blocks of lines or for selections and hands them over together as
 * one edit. Most commands take the same path: mergedLineBlocks() widens the selected ranges to
 * whole lines, a LineEditing function makes one new text per block, and rewriteBlocks() works out
 * the selection that results. Ranges and texts are parallel lists in ascending order; the ranges
 * are positions before the edit, the selections passed with them positions after it. Duplicating,
 * deleting and moving work out their own selection, and joining leaves it to the edit.
 */
#include "Editor/CodeTextView.h"

#include "Core/Languages/LanguageDefinition.h"
#include "Editor/EditorSessionInterface.h"
#include "Editor/LineEditing.h"
#include "Text/TextStorage.h"

#include <QApplication>

#include <algorithm>

// The commands that rewrite whole lines or the selected text. Each is one edit through the
// edit step, so one undo step with a fixed name, and each works on every selected range.

namespace {

// An empty text has no line break, so an empty last line counts as unterminated, like any last
// line without one.
bool endsWithLineBreak(const QString &text)
{
    return text.endsWith(u'\n');
}

} // namespace

// --- Shared -----------------------------------------------------------------------------------

QString CodeTextView::textOf(TextRange range) const
{
    // A range for which the storage has no text reads as an empty string, so callers cannot tell
    // it from an empty range.
    return textStorage()->substring(range).value_or(QString());
}

QString CodeTextView::indentationUnit() const
{
    return m_usesSpacesForTabs ? QString(m_indentWidth, u' ') : QStringLiteral("\t");
}

// The ranges must come in ascending order, since each block is compared only with the last one
// kept.
QList<TextRange> CodeTextView::mergedLineBlocks(const QList<TextRange> &ranges, bool keepMeeting) const
{
    QList<TextRange> blocks;
    for (const TextRange &range : ranges) {
        const TextRange block = lineRangeForRange(range);
        const qsizetype end = blocks.isEmpty() ? -1 : blocks.last().end();
        // Carets at 2 and 5 in a line from 0 to 10 both give that line, so they become one block.
        // A block starting at 10 only meets it: it is joined on too unless keepMeeting is set.
        // Without the merging, one line could be rewritten twice in the same edit.
        if (!blocks.isEmpty() && (block.location < end || (block.location == end && !keepMeeting)))
            blocks.last() = TextRange::fromBounds(blocks.last().location, std::max(blocks.last().end(), block.end()));
        else
            blocks.append(block);
    }
    return blocks;
}

QList<TextRange> CodeTextView::selectedLineBlocks() const
{
    return mergedLineBlocks(selectedRanges());
}

// Needs one text for each block. Returns false without an edit when nothing would change, unless
// evenUnchanged asks for the step anyway.
bool CodeTextView::rewriteBlocks(const QList<TextRange> &blocks, const QStringList &texts, const QString &actionName,
                                 bool evenUnchanged)
{
    if (!evenUnchanged) {
        bool changes = false;
        // Sizes are compared first, so the block's text is copied out only when they match.
        for (qsizetype i = 0; i < blocks.size() && !changes; ++i)
            changes = texts[i].size() != blocks[i].length || texts[i] != textOf(blocks[i]);
        if (!changes)
            return false;
    }
    QList<TextRange> selection;
    qsizetype shift = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        // Each new text ends up selected, moved by what the earlier blocks gained or lost. If the
        // block from 0 to 10 grows to 14, the shift is 4 and a block at 20 is selected from 24.
        selection.append(TextRange{blocks[i].location + shift, texts[i].size()});
        shift += texts[i].size() - blocks[i].length;
    }
    return performEdit(blocks, texts, actionName, selection);
}

// A caret counts as its whole line here. The view passed to transform points into a temporary
// string, so it must not be kept after the call.
void CodeTextView::transformLines(const QString &actionName, const std::function<QString(QStringView)> &transform)
{
    const QList<TextRange> blocks = selectedLineBlocks();
    QStringList texts;
    for (const TextRange &block : blocks)
        texts.append(transform(textOf(block)));
    rewriteBlocks(blocks, texts, actionName);
}

// Unlike transformLines(), this leaves carets out: they name no group of lines to work on.
void CodeTextView::transformLinesBlock(const QString &actionName, const std::function<QString(QStringView)> &transform)
{
    QList<TextRange> ranges;
    for (const TextRange &range : selectedRanges()) {
        if (!range.isEmpty())
            ranges.append(range);
    }
    // With nothing selected the command takes the whole text as its block.
    if (ranges.isEmpty())
        ranges.append(TextRange{0, textStorage()->length()});
    const QList<TextRange> blocks = mergedLineBlocks(ranges);
    QStringList texts;
    for (const TextRange &block : blocks)
        texts.append(transform(textOf(block)));
    rewriteBlocks(blocks, texts, actionName);
}

// --- Comments ---------------------------------------------------------------------------------

void CodeTextView::toggleLineComment(const LanguageDefinition &language)
{
    // A language without a line comment token gets the block comment instead, which works on the
    // selections and not on whole lines.
    if (language.commentLine.isEmpty()) {
        toggleBlockComment(language);
        return;
    }
    const QString &token = language.commentLine;
    const QList<TextRange> blocks = selectedLineBlocks();
    QStringList texts;
    bool anyCommented = false;
    bool anyUncommented = false;
    for (const TextRange &block : blocks) {
        texts.append(textOf(block));
        const LineEditing::CommentState state = LineEditing::commentState(texts.last(), token);
        anyCommented |= state == LineEditing::CommentState::commented;
        anyUncommented |= state == LineEditing::CommentState::uncommented;
    }
    // One decision holds for all blocks. If one is commented and another is not, removing is false
    // and both go through the adding side, so a mixed selection ends up alike rather than swapped.
    const bool removing = anyCommented && !anyUncommented;
    for (QString &text : texts)
        text = LineEditing::withLineComments(text, token, removing);
    // Blank lines alone are rewritten to themselves: the step is still made, as asked.
    rewriteBlocks(blocks, texts, tr("Toggle Comment"), true);
}

void CodeTextView::toggleBlockComment(const LanguageDefinition &language)
{
    if (!language.supportsBlockComment()) {
        QApplication::beep();
        return;
    }
    // Each selection is toggled by itself; with only carets there is nothing to rewrite and no
    // step is made.
    rewriteSelections(tr("Toggle Block Comment"), [&](QStringView text) {
        return LineEditing::withBlockCommentToggled(text, language.commentStart, language.commentEnd);
    });
}

// The selected text is taken exactly as it is, not widened to lines. Carets are skipped, and they
// are not part of the selection set afterwards. The step is made even if the text stays the same.
void CodeTextView::rewriteSelections(const QString &actionName, const std::function<QString(QStringView)> &rewrite)
{
    QList<TextRange> ranges;
    QStringList texts;
    for (const TextRange &range : selectedRanges()) {
        if (range.isEmpty())
            continue;
        ranges.append(range);
        texts.append(rewrite(textOf(range)));
    }
    if (!ranges.isEmpty())
        rewriteBlocks(ranges, texts, actionName, true);
}

void CodeTextView::contextToggleComment()
{
    // The language comes with the session, so without one the command does nothing.
    if (m_session)
        toggleLineComment(language());
}

void CodeTextView::contextDuplicateLine()
{
    duplicateSelectionOrLine();
}

// --- Duplicating, deleting, moving and joining ------------------------------------------------

void CodeTextView::duplicateSelectionOrLine()
{
    const QList<TextRange> selection = selectedRanges();
    QList<TextRange> insertions;
    QStringList texts;
    for (const TextRange &range : selection) {
        if (!range.isEmpty()) {
            // The copy goes right behind the selected text, with no line break between them.
            insertions.append(TextRange{range.end(), 0});
            texts.append(textOf(range));
            continue;
        }
        // Two carets on one line copy it once.
        const TextRange line = lineRangeForRange(range);
        if (!insertions.isEmpty() && insertions.last().location == line.location)
            continue;
        QString text = textOf(line);
        // The copy goes in above the line, so it needs a break of its own: a last line "ab"
        // becomes "ab", a break, "ab".
        if (!endsWithLineBreak(text))
            text.append(u'\n');
        insertions.append(TextRange{line.location, 0});
        texts.append(text);
    }
    // A caret goes down with its line's copy; a selection stays on the first copy. Either way
    // it moves by what went in before it.
    auto shifted = [&](qsizetype offset, bool pastInsertionHere) {
        qsizetype shift = 0;
        for (qsizetype i = 0; i < insertions.size(); ++i) {
            const qsizetype at = insertions[i].location;
            // Text put in exactly at the offset can count as before it. A caret needs this,
            // because its line's copy goes in at the line's start, and so does a selection that
            // begins where the one before it ends.
            if (at < offset || (at == offset && pastInsertionHere))
                shift += texts[i].size();
        }
        return offset + shift;
    };
    QList<TextRange> after;
    for (const TextRange &range : selection) {
        if (range.isEmpty()) {
            // Shifts the line's start and adds the column back. For a caret at 7 in a line from 5
            // to 10, the start moves to 10 and the caret to 12, the same column one line down.
            const qsizetype caret = shifted(lineRangeForRange(range).location, true)
                                    + (range.location - lineRangeForRange(range).location);
            after.append(TextRange{caret, 0});
        } else {
            after.append(TextRange{shifted(range.location, true), range.length});
        }
    }
    // The primary selection alone picks the name when carets and selections are mixed.
    const bool lines = selectedRange().isEmpty();
    performEdit(insertions, texts, lines ? tr("Duplicate Line") : tr("Duplicate Selection"), after);
}

void CodeTextView::deleteCurrentLine()
{
    const QList<TextRange> blocks = selectedLineBlocks();
    QList<TextRange> carets;
    qsizetype removed = 0;
    for (const TextRange &block : blocks) {
        // Each caret lands where its block began, less what was deleted above it: for blocks 0 to
        // 10 and 20 to 25 the carets go to 0 and 10.
        carets.append(TextRange{block.location - removed, 0});
        removed += block.length;
    }
    performEdit(blocks, QStringList(blocks.size(), QString()), tr("Delete Line"), carets);
}

void CodeTextView::moveLine(bool up)
{
    // Blocks that touch have been merged, so at least one unselected line lies between two of
    // them. That keeps the ranges built below from overlapping.
    const QList<TextRange> blocks = selectedLineBlocks();
    const qsizetype length = textStorage()->length();
    // At the edge of the text nothing moves, not even the other blocks, so the blocks keep their
    // distance from each other. Past this check, every block has a neighbour to trade with.
    if (up ? blocks.first().location == 0 : blocks.last().end() == length)
        return;
    QList<TextRange> ranges;
    QStringList texts;
    // How far each block's selection moves.
    QList<qsizetype> moves;
    for (const TextRange &block : blocks) {
        QString moved = textOf(block);
        const TextRange other = up ? lineRangeForRange(TextRange{block.location - 1, 0})
                                   : lineRangeForRange(TextRange{block.end(), 0});
        QString passed = textOf(other);
        // The last line has no line break: it takes one, and the line it trades with gives one up.
        QString &lastLine = up ? moved : passed;
        QString &lineAbove = up ? passed : moved;
        // Moving "b" up past "a" and its break gives "b", a break, "a": the length stays the same
        // and the text still ends without a break.
        if (!endsWithLineBreak(lastLine)) {
            lastLine.append(u'\n');
            lineAbove.chop(1);
        }
        ranges.append(up ? TextRange::fromBounds(other.location, block.end())
                         : TextRange::fromBounds(block.location, other.end()));
        texts.append(up ? moved + passed : passed + moved);
        // Going down, the distance is the size of the line passed, read after the break has been
        // added; read earlier, it would be one short when that is the last line.
        moves.append(up ? other.location - block.location : passed.size());
    }
    QList<TextRange> selection;
    for (const TextRange &range : selectedRanges()) {
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            // The block's end counts as inside, for a caret at the very end of the text. It cannot
            // be mistaken for the next block's start, since touching blocks were merged.
            if (range.location >= blocks[i].location && range.location <= blocks[i].end()) {
                selection.append(TextRange{range.location + moves[i], range.length});
                break;
            }
        }
    }
    performEdit(ranges, texts, up ? tr("Move Line Up") : tr("Move Line Down"), selection);
}

void CodeTextView::joinLines()
{
    const qsizetype length = textStorage()->length();
    QList<TextRange> ranges;
    for (const TextRange &range : selectedRanges()) {
        if (!range.isEmpty()) {
            ranges.append(range);
            continue;
        }
        const TextRange line = lineRangeForRange(range);
        // A caret stands for its line and the one below. On the last line there is none, so that
        // caret adds nothing.
        if (line.end() < length)
            ranges.append(TextRange::fromBounds(line.location, lineRangeForRange(TextRange{line.end(), 0}).end()));
    }
    if (ranges.isEmpty())
        return;
    // Two carets on neighbouring lines make two joins, not one.
    const QList<TextRange> blocks = mergedLineBlocks(ranges, true);
    QStringList texts;
    for (const TextRange &block : blocks)
        texts.append(LineEditing::joinedLines(textOf(block)));
    // The selection is not set: it follows the edit, as in any other pane.
    replaceCharacters(blocks, texts, tr("Join Lines"), SelectionAfterEdit::followsEdit);
}

// --- Indentation and lists of lines -----------------------------------------------------------

void CodeTextView::indentSelection()
{
    // The unit is fetched once, so every block is indented alike.
    const QString unit = indentationUnit();
    transformLines(tr("Indent"), [&](QStringView block) { return LineEditing::indented(block, unit); });
}

void CodeTextView::outdentSelection()
{
    // Takes the width and not the unit, whichever of tabs or spaces the view inserts. If no text
    // changes, rewriteBlocks() makes no step.
    transformLines(tr("Outdent"), [this](QStringView block) { return LineEditing::outdented(block, m_indentWidth); });
}

void CodeTextView::sortSelectedLines(bool ascending)
{
    // Blocks are sorted separately: lines do not pass from one selection to another that lies
    // apart from it.
    transformLinesBlock(tr("Sort Lines"),
                        [&](QStringView block) { return LineEditing::sortedLines(block, ascending); });
}

void CodeTextView::removeDuplicateLines()
{
    // Each block is searched alone, so a line that appears once in each of two separate blocks
    // stays in both.
    transformLinesBlock(tr("Remove Duplicate Lines"), LineEditing::withoutDuplicateLines);
}

void CodeTextView::removeEmptyLines()
{
    transformLinesBlock(tr("Remove Empty Lines"), LineEditing::withoutEmptyLines);
}

void CodeTextView::convertCase(QString (*conversion)(QStringView), const QString &actionName)
{
    // The result may differ in length, as when "ß" becomes "SS"; rewriteBlocks() measures the new
    // text, so the selection still covers it.
    rewriteSelections(actionName, conversion);
}
