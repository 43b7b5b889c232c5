// The code text view's part in spell checking: the underlined words, which follow edits
// until the session checks again, and the corrections offered in the context menu.

#include "Editor/CodeTextView.h"

#include "Platform/SpellChecker.h"
#include "Text/TextStorage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>

namespace {

// The most corrections a context menu offers.
constexpr int correctionLimit = 5;

} // namespace

QString CodeTextView::spellingCorrectionActionName()
{
    return QStringLiteral("Spelling Correction");
}

void CodeTextView::setMisspelledRanges(const QList<TextRange> &ranges)
{
    QList<TextRange> sorted = ranges;
    std::sort(sorted.begin(), sorted.end(),
              [](const TextRange &a, const TextRange &b) { return a.location < b.location; });
    if (sorted == m_misspelledRanges)
        return;
    m_misspelledRanges = sorted;
    viewport()->update();
}

void CodeTextView::misspellingsFollowEdit(const TextEditInfo &info)
{
    if (m_misspelledRanges.isEmpty() || !info.mask.testFlag(TextEditKind::characters))
        return;
    const qsizetype from = info.editedRange.location;
    const qsizetype oldEnd = info.editedRange.end() - info.changeInLength;
    QList<TextRange> kept;
    for (const TextRange &word : std::as_const(m_misspelledRanges)) {
        if (word.end() < from)
            kept.append(word);
        else if (word.location > oldEnd)
            kept.append(TextRange{word.location + info.changeInLength, word.length});
        // A word the edit touches (typing on at its end included) waits for the next check.
    }
    m_misspelledRanges = kept;
}

std::optional<TextRange> CodeTextView::misspellingAt(qsizetype offset) const
{
    const auto word = std::lower_bound(m_misspelledRanges.cbegin(), m_misspelledRanges.cend(), offset,
                                       [](const TextRange &range, qsizetype at) { return range.end() < at; });
    if (word == m_misspelledRanges.cend() || word->location > offset)
        return std::nullopt;
    return *word;
}

void CodeTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is about the word clicked on; from the keyboard, the one at the caret.
    m_menuOffset = event->reason() == QContextMenuEvent::Mouse ? characterIndexForInsertion(viewportToView(event->pos()))
                                                               : selectedRange().location;
    TextView::contextMenuEvent(event);
    m_menuOffset = -1;
}

void CodeTextView::addCorrections(QMenu *menu)
{
    if (!m_spellChecker)
        return;
    const std::optional<TextRange> word = misspellingAt(m_menuOffset >= 0 ? m_menuOffset : selectedRange().location);
    if (!word)
        return;
    const QString misspelled = textStorage()->substring(*word).value_or(QString());
    if (misspelled.isEmpty())
        return;
    QAction *top = menu->actions().value(0);
    const QStringList corrections = m_spellChecker->suggestions(misspelled, correctionLimit);
    if (corrections.isEmpty()) {
        auto *none = new QAction(tr("No Guesses Found"), menu);
        none->setEnabled(false);
        menu->insertAction(top, none);
    }
    for (const QString &correction : corrections) {
        auto *action = new QAction(QString(correction).replace(u'&', QStringLiteral("&&")), menu);
        action->setEnabled(isEditable());
        connect(action, &QAction::triggered, this, [this, range = *word, misspelled, correction] {
            // Another pane may have changed the text while the menu was open.
            if (textStorage()->substring(range).value_or(QString()) == misspelled)
                performEdit({range}, {correction}, spellingCorrectionActionName());
        });
        menu->insertAction(top, action);
    }
    menu->insertSeparator(top);
}
