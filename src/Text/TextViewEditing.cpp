/*
 * Carries out typing, deletion and replacement, at several carets at once where there are several.
 * insertText and deleteRanges work out the target ranges, and replaceCharacters sorts and checks
 * them, registers the undo, changes the storage and then announces the change. Offsets passed in
 * refer to the text before the edit. m_typing is true only for the duration of a typed change and
 * is restored afterwards, whether or not the change went through.
 */
#include "Text/TextView.h"

#include "Text/TextReplacements.h"
#include "Text/TextStorage.h"
#include "Text/TextViewPrivate.h"
#include "Text/UndoManager.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <numeric>
#include <vector>

using TextViewDetail::normalizedRanges;

bool TextView::shouldChangeText(TextRange range, const QString &replacement)
{
    return shouldChangeTextInRanges({range}, {replacement});
}

bool TextView::shouldChangeTextInRanges(const QList<TextRange> &ranges, const QStringList &replacements)
{
    if (!m_editable)
        return false;
    // Undo is registered while the storage still holds the old text. A caller that gets true must
    // therefore go on to make exactly this change.
    registerUndo(ranges, replacements);
    return true;
}

// The same gate for a change already built as TextReplacements; undoing is passed on to
// registerUndo.
bool TextView::shouldReplace(const TextReplacements &replacements, TextReplacements *undoing)
{
    if (!m_editable)
        return false;
    registerUndo(replacements, undoing);
    return true;
}

void TextView::didChangeText()
{
    Q_EMIT textChanged();
}

bool TextView::replaceCharacters(TextRange range, const QString &text, const QString &actionName)
{
    return replaceCharacters(QList<TextRange>{range}, QStringList{text}, actionName);
}

bool TextView::replaceCharacters(const QList<TextRange> &ranges, const QStringList &texts, const QString &actionName,
                                 SelectionAfterEdit selectionAfter)
{
    if (ranges.isEmpty() || ranges.size() != texts.size())
        return false;
    // Indices are sorted rather than the ranges themselves, so each text stays with its range.
    std::vector<qsizetype> order(size_t(ranges.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return ranges[a].location < ranges[b].location; });
    TextReplacements change;
    QList<TextRange> sortedRanges;
    QStringList sortedTexts;
    for (const qsizetype index : order) {
        // A refusal here comes before anything has been registered or changed.
        if (!change.append(ranges[index], texts[index]))
            return false;
        sortedRanges.append(ranges[index]);
        sortedTexts.append(texts[index]);
    }
    // The bounds are checked first, so no undo is registered for a change that cannot be made.
    if (!change.fitsIn(m_storage->length()) || !shouldChangeTextInRanges(sortedRanges, sortedTexts))
        return false;
    (void)m_storage->replaceCharacters(change);

    // Following the edit happened as the storage reported it, as in every pane.
    if (selectionAfter == SelectionAfterEdit::caretsAfterReplacements) {
        QList<TextRange> carets;
        qsizetype shift = 0;
        for (qsizetype i = 0; i < change.count(); ++i) {
            // shift is how far earlier replacements have moved the text. Putting "abc" over two
            // characters at 2 and also at caret 10 gives carets at 5 and, with a shift of 1, at 10
            // + 1 + 3 = 14.
            carets.append(TextRange{change.range(i).location + shift + change.text(i).size(), 0});
            shift += change.text(i).size() - change.range(i).length;
        }
        setSelectedRanges(carets);
    }
    // Comes after the selection is set, so whoever listens finds the new carets in place.
    didChangeText();
    if (m_undoManager && !actionName.isEmpty())
        m_undoManager->setActionName(actionName);
    return true;
}

QString TextView::normalizedLineBreaks(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString result = text;
    // The pairs go first; the other way round, "\r\n" would turn into two line breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    return result;
}

void TextView::insertText(const QString &text)
{
    insertText(text, TextRange{notFound, 0});
}

void TextView::insertText(const QString &text, TextRange replacementRange)
{
    const QString normalized = normalizedLineBreaks(text);
    // A location of notFound stands for the selection, and each caret or range in it then gets the
    // same text.
    const QList<TextRange> targets =
        replacementRange.location == notFound ? m_selection : QList<TextRange>{replacementRange};
    typeReplacing(targets, QStringList(targets.size(), normalized));
}

bool TextView::typeReplacing(const QList<TextRange> &ranges, const QStringList &texts)
{
    if (!m_editable)
        return false;
    QScopedValueRollback typing(m_typing, true);
    if (!replaceCharacters(ranges, texts, tr("Typing")))
        return false;
    scrollRangeToVisible(TextRange{m_head, 0});
    return true;
}

void TextView::insertNewline()
{
    insertText(QStringLiteral("\n"));
}

void TextView::insertTab()
{
    insertText(QStringLiteral("\t"));
}

void TextView::insertBacktab()
{
}

// If any text is selected, only selected text is deleted and carets beside it are left alone: with
// 3 to 6 selected and a caret at 9, just 3 to 6 goes. Otherwise rangeForCaret says what each caret
// removes, and an empty answer removes nothing.
void TextView::deleteRanges(const std::function<TextRange(qsizetype caret)> &rangeForCaret, bool typing)
{
    if (!m_editable)
        return;
    const bool anySelected =
        std::any_of(m_selection.begin(), m_selection.end(), [](const TextRange &r) { return !r.isEmpty(); });
    QList<TextRange> targets;
    for (const TextRange &range : std::as_const(m_selection)) {
        const TextRange target = anySelected ? range : rangeForCaret(range.location);
        if (!target.isEmpty())
            targets.append(target);
    }
    if (targets.isEmpty())
        return;
    // Two carets in one word can ask for overlapping ranges, so the targets are normalized before
    // they become a single change.
    targets = normalizedRanges(targets, m_storage->length());
    QScopedValueRollback typingFlag(m_typing, typing);
    if (replaceCharacters(targets, QStringList(targets.size(), QString()), typing ? tr("Typing") : tr("Delete")))
        scrollRangeToVisible(TextRange{m_head, 0});
}

void TextView::deleteBackward()
{
    // Backward steps by previousCodePoint and forward by nextCharacter, so the two keys need not
    // remove equal amounts.
    deleteRanges([this](qsizetype caret) { return TextRange::fromBounds(previousCodePoint(caret), caret); }, true);
}

void TextView::deleteForward()
{
    deleteRanges([this](qsizetype caret) { return TextRange::fromBounds(caret, nextCharacter(caret)); }, true);
}

void TextView::deleteWordBackward()
{
    // A word deletion is kept apart from the typing before it: the open step is closed, coalescing
    // is broken, and the change is not marked as typing.
    closeOpenStep();
    if (m_undoManager)
        m_undoManager->breakCoalescing();
    deleteRanges([this](qsizetype caret) { return TextRange::fromBounds(wordStartBefore(caret), caret); }, false);
}

void TextView::deleteWordForward()
{
    closeOpenStep();
    if (m_undoManager)
        m_undoManager->breakCoalescing();
    deleteRanges([this](qsizetype caret) { return TextRange::fromBounds(caret, wordEndAfter(caret)); }, false);
}
