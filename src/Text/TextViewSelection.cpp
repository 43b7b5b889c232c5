#include "Text/TextView.h"

#include "Text/TextSelectionMimeData.h"
#include "Text/TextStorage.h"
#include "Text/TextViewPrivate.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QScopedValueRollback>

#include <algorithm>

using TextViewDetail::fewSelectionRanges;
using TextViewDetail::normalizedRanges;
using TextViewDetail::tallParagraphRows;
using TextViewDetail::touches;

QList<TextRange> TextViewDetail::normalizedRanges(const QList<TextRange> &ranges, qsizetype textLength)
{
    QList<TextRange> sorted;
    sorted.reserve(ranges.size());
    for (const TextRange &range : ranges) {
        sorted.append(range.clampedTo(textLength));
    }
    std::sort(sorted.begin(), sorted.end(), [](const TextRange &a, const TextRange &b) {
        return a.location != b.location ? a.location < b.location : a.length < b.length;
    });
    QList<TextRange> merged;
    for (const TextRange &range : std::as_const(sorted)) {
        if (!merged.isEmpty()) {
            TextRange &last = merged.last();
            if (range.location < last.end() || range == last || (last.isEmpty() && range.location == last.location)) {
                last = TextRange::fromBounds(last.location, std::max(last.end(), range.end()));
                continue;
            }
        }
        merged.append(range);
    }
    if (merged.isEmpty())
        merged.append(TextRange{});
    return merged;
}

TextRange TextView::selectedRange() const
{
    return m_selection.first();
}

QList<TextRange> TextView::selectedRanges() const
{
    return m_selection;
}

void TextView::setSelectedRanges(const QList<TextRange> &ranges)
{
    const QList<TextRange> before = m_selection;
    m_selection = normalizedRanges(ranges, m_storage->length());
    const TextRange primary = m_selection.first();
    if (m_requestedAnchor >= 0 && TextRange::fromBounds(m_requestedAnchor, m_requestedHead) == primary) {
        m_anchor = m_requestedAnchor;
        m_head = m_requestedHead;
    } else {
        m_anchor = primary.location;
        m_head = primary.end();
    }
    m_goalX.reset();
    if (m_openStep)
        m_openStep->selectionAfter = m_selection;
    selectionDidChange(before);
}

void TextView::setSelectedRange(TextRange range)
{
    setSelectedRanges({range});
}

QString TextView::selectedText() const
{
    return textForRanges(m_selection);
}

TextRange TextView::lineRangeForRange(TextRange range) const
{
    const TextRange clamped = range.clampedTo(m_storage->length());
    const qsizetype start = clamped.location;
    const qsizetype end = clamped.end();
    const TextRange first = paragraphRangeAt(start);
    // A range that ends right after a line break does not reach into the next line.
    const qsizetype last = end > start && m_storage->characterAt(end - 1) == u'\n' ? end - 1 : end;
    return TextRange::fromBounds(first.location, paragraphRangeAt(last).end());
}

void TextView::setSelection(qsizetype anchor, qsizetype head)
{
    QScopedValueRollback requestedAnchor(m_requestedAnchor, anchor);
    QScopedValueRollback requestedHead(m_requestedHead, head);
    setSelectedRanges({TextRange::fromBounds(anchor, head)});
}

void TextView::selectionDidChange(const QList<TextRange> &before)
{
    if (before == m_selection)
        return;
    // A caret or two repaint their rows straight away (off screen, that costs a lookup). Only
    // among many ranges are those off screen skipped, by the visible range; measuring that lays
    // out the rows it covers, and right after an edit that includes the edited line, which
    // would then be laid out twice: before its colours are in and after.
    const bool many = before.size() + m_selection.size() > fewSelectionRanges;
    const TextRange visible = many ? visibleCharacterRange() : TextRange{};
    const auto update = [&](const QList<TextRange> &ranges) {
        for (const TextRange &range : ranges) {
            if (!many || touches(range, visible))
                updateParagraphs(range.location, range.end());
        }
    };
    update(before);
    update(m_selection);
    // Every caret, where it was and where it is, lies in the rows just repainted; measuring
    // them again would lay out an edited line before its colours are in. Text being composed
    // has a caret of its own.
    restartCaretBlink(m_layout->preeditOffset() >= 0);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    Q_EMIT selectionChanged();
}

// Moves the selection along with an edit, whichever view made it: offsets before the edit
// stay, offsets after it move by the change in length, and offsets inside the replaced text
// stay where they were as far as the new text reaches (a pane whose whole text is replaced
// keeps its place rather than jumping to the end).
void TextView::followEdit(const TextEditInfo &info)
{
    if (!info.mask.testFlag(TextEditKind::characters)) {
        // Colours set over whole lines end just past a line break: the next line kept its own.
        const TextRange range = info.editedRange;
        const bool endsWithBreak = !range.isEmpty() && m_storage->characterAt(range.end() - 1) == u'\n';
        updateParagraphs(range.location, range.end() - (endsWithBreak ? 1 : 0));
        return;
    }
    const qsizetype location = info.editedRange.location;
    const qsizetype newLength = info.editedRange.length;
    const qsizetype oldEnd = location + newLength - info.changeInLength;
    // Through many replacements (a Replace All, its undo and redo) each place keeps its own,
    // mapped through them all at once.
    std::vector<qsizetype> placesBefore;
    std::vector<qsizetype> placesAfter;
    if (!info.replacements.isEmpty()) {
        placesBefore = placesToFollow();
        placesAfter = placesBefore;
        info.replacements.mapOffsets(placesAfter, TextReplacements::Inside::keepPlace);
    }
    // A place kept inside new text may fall between the halves of a surrogate pair there;
    // typing at it would tear the pair apart.
    auto whole = [this](qsizetype kept) {
        if (m_storage->characterAt(kept - 1).isHighSurrogate() && m_storage->characterAt(kept).isLowSurrogate())
            return kept - 1;
        return kept;
    };
    auto map = [&](qsizetype offset) {
        if (!placesBefore.empty())
            return whole(placesAfter[size_t(std::lower_bound(placesBefore.begin(), placesBefore.end(), offset) - placesBefore.begin())]);
        if (offset <= location)
            return offset;
        if (offset >= oldEnd)
            return offset + info.changeInLength;
        return whole(std::min(offset, location + newLength));
    };
    auto mapRanges = [&](const QList<TextRange> &ranges) {
        QList<TextRange> mapped;
        mapped.reserve(ranges.size());
        for (const TextRange &range : ranges)
            mapped.append(TextRange::fromBounds(map(range.location), map(range.end())));
        return mapped;
    };
    const QList<TextRange> before = m_selection;
    m_selection = normalizedRanges(mapRanges(m_selection), m_storage->length());
    // An edit that leaves the selection where the edit put it redoes to there as well.
    if (m_openStep)
        m_openStep->selectionAfter = m_selection;
    m_anchor = std::clamp<qsizetype>(map(m_anchor), 0, m_storage->length());
    m_head = std::clamp<qsizetype>(map(m_head), 0, m_storage->length());
    if (TextRange::fromBounds(m_anchor, m_head) != m_selection.first()) {
        m_anchor = m_selection.first().location;
        m_head = m_selection.first().end();
    }
    if (!m_dragSource.isEmpty())
        m_dragSource = mapRanges(m_dragSource);
    if (m_mouseSelecting)
        m_mouseOrigin = TextRange::fromBounds(map(m_mouseOrigin.location), map(m_mouseOrigin.end()));
    // A few rows are repainted whole; in a tall wrapped paragraph only the rows the layout
    // finds changed once it has laid out again what is in view.
    const qsizetype first = m_storage->lineAt(location);
    const qsizetype last = m_storage->lineAt(location + newLength);
    const QRectF touched = m_layout->paragraphsRect(first, last);
    if (first != last || touched.height() <= tallParagraphRows * m_layout->lineHeight())
        updateViewRect(touched.translated(textContainerOrigin()));
    else
        m_layout->ensureLayout(visibleRect().translated(-textContainerOrigin()));
    if (before != m_selection)
        selectionDidChange(before);
}

std::vector<qsizetype> TextView::placesToFollow() const
{
    std::vector<qsizetype> places{m_anchor, m_head, m_mouseOrigin.location, m_mouseOrigin.end()};
    for (const QList<TextRange> *ranges : {&m_selection, &m_dragSource}) {
        for (const TextRange &range : *ranges) {
            places.push_back(range.location);
            places.push_back(range.end());
        }
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

void TextView::publishPrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    QList<TextRange> ranges;
    for (const TextRange &range : std::as_const(m_selection)) {
        if (!range.isEmpty())
            ranges.append(range);
    }
    if (!ranges.isEmpty())
        clipboard->setMimeData(new TextSelectionMimeData(m_storage, ranges), QClipboard::Selection);
}
