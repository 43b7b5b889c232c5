#include "Views/Preview/PreviewTextBuilder.h"

#include "Views/Preview/PreviewNodeDiff.h"
#include "Views/Preview/PreviewRenderingFigureObject.h"
#include "Views/Preview/PreviewRenderingProperty.h"
#include "Views/Preview/PreviewTextRun.h"

#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace {

void installPreviewFigures(const PreviewRendering &rendering)
{
    QList<PreviewFigure> figures;
    figures.reserve(rendering.figures.size());
    for (const PreviewRenderingFigure &placed : rendering.figures)
        figures.append(placed.figure);
    PreviewRenderingFigureObject::install(rendering.document.get(), std::move(figures));
}

bool previewBlocksWrite(const QList<PreviewNode> &nodes, qsizetype from, qsizetype to)
{
    return std::any_of(nodes.begin() + from, nodes.begin() + to, &PreviewTextRun::writes);
}

// The top-level blocks of `shown` that `update` writes again, [first, shownEnd), and the blocks
// of the new list that take their place, [first, wantedEnd); none when they are better
// written anew.
struct PreviewTextSpan {
    qsizetype first = 0;
    qsizetype shownEnd = 0;
    qsizetype wantedEnd = 0;
    // The blocks before `first` write something: the new ones follow output.
    bool followsOutput = false;
};

std::optional<PreviewTextSpan> previewChangedSpan(const QList<PreviewNode> &shown, const QList<PreviewNode> &wanted)
{
    PreviewNodeDiff diff = PreviewNodeDiff::between(shown, wanted);
    if (diff.prefix == shown.size() && diff.prefix == wanted.size())
        return PreviewTextSpan{diff.prefix, diff.prefix, diff.prefix, true};
    const bool followsOutput = previewBlocksWrite(shown, 0, diff.prefix);
    // What comes first writes its paragraph in the document's first block, without a separator
    // and without a gap above: the block that would come first, or stop being first, is
    // written again.
    if (!followsOutput && diff.suffix > 0 && diff.prefix + diff.suffix == std::min(shown.size(), wanted.size()))
        --diff.suffix;
    const PreviewTextSpan span{diff.prefix, shown.size() - diff.suffix, wanted.size() - diff.suffix, followsOutput};
    if (!followsOutput && (!previewBlocksWrite(shown, span.first, span.shownEnd) || !previewBlocksWrite(wanted, span.first, span.wantedEnd)))
        return std::nullopt;
    // Writing more than half of the blocks again is hardly cheaper than writing them all.
    const qsizetype changed = std::max(span.shownEnd, span.wantedEnd) - span.first;
    if (2 * changed > std::max(shown.size(), wanted.size()))
        return std::nullopt;
    return span;
}

// Those of `items` that lie before `from`, then `written`, then those at or after `to` moved by
// `delta`: the parts of a rendering around the blocks written again.
template <typename T, typename Start, typename Move>
QList<T> previewSpliced(const QList<T> &items, int from, int to, QList<T> written, int delta, Start start, Move move)
{
    QList<T> spliced;
    spliced.reserve(items.size() + written.size());
    const auto before = std::partition_point(items.begin(), items.end(), [&](const T &item) { return start(item) < from; });
    const auto after = std::partition_point(before, items.end(), [&](const T &item) { return start(item) < to; });
    spliced.append(QList<T>(items.begin(), before));
    spliced.append(std::move(written));
    for (auto it = after; it != items.end(); ++it)
        spliced.append(move(*it, delta));
    return spliced;
}

// Gives each figure character from `first` on the index of its figure in the rendering.
void renumberPreviewFigures(const PreviewRendering &rendering, qsizetype first)
{
    QTextCursor cursor(rendering.document.get());
    for (qsizetype i = first; i < rendering.figures.size(); ++i) {
        const int position = rendering.figures[i].position;
        cursor.setPosition(position + 1);
        QTextCharFormat format = cursor.charFormat();
        if (format.intProperty(PreviewRenderingProperty::figureIndex) == i)
            continue;
        format.setProperty(PreviewRenderingProperty::figureIndex, int(i));
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

} // namespace

PreviewRendering PreviewTextBuilder::render(const QList<PreviewNode> &nodes, const PreviewStyle &style)
{
    PreviewRendering rendering;
    rendering.document = std::make_shared<QTextDocument>();
    QTextDocument *document = rendering.document.get();
    PreviewTextRun::prepare(document, style);
    QTextCursor cursor(document);
    // One edit for the whole document: Qt rescans every fragment for frames at the end of each
    // edit that added one, which made writing many frames quadratic.
    cursor.beginEditBlock();
    PreviewTextRun run(style, rendering, cursor, true, 0);
    for (qsizetype i = 0; i < nodes.size(); ++i)
        run.appendTopLevel(nodes[i], PreviewTextRun::gapBefore(i));
    run.noteStart(document->characterCount() - 1);
    PreviewTextRun::collapseSpacers(document->begin(), document->lastBlock());
    cursor.endEditBlock();
    if (!rendering.figures.isEmpty())
        installPreviewFigures(rendering);
    return rendering;
}

std::optional<PreviewTextChange> PreviewTextBuilder::update(PreviewRendering &rendering, const QList<PreviewNode> &shown,
                                                            const QList<PreviewNode> &nodes, const PreviewStyle &style)
{
    QTextDocument *document = rendering.document.get();
    if (!document || rendering.blockStarts.size() != shown.size())
        return std::nullopt;
    const std::optional<PreviewTextSpan> span = previewChangedSpan(shown, nodes);
    if (!span)
        return std::nullopt;
    if (span->shownEnd == span->first && span->wantedEnd == span->first)
        return PreviewTextChange{};

    // The characters of the blocks written again, [from, to): from the separator or frame start
    // that opens the first block with output (the first block when nothing before writes) to
    // the one that opens the first block with output after them, or the end of the text.
    const int textEnd = document->characterCount() - 1;
    const auto shownStart = [&](qsizetype index) { return index < shown.size() ? rendering.blockStarts[index] : textEnd; };
    const int nextStart = shownStart(span->first);
    const int from = !span->followsOutput ? 0 : nextStart == textEnd ? textEnd : nextStart - 1;
    const bool outputFollows = shownStart(span->shownEnd) < textEnd;
    const int to = outputFollows ? shownStart(span->shownEnd) - 1 : textEnd;
    // Blocks before the span that write nothing start where the span's output does.
    qsizetype waiting = 0;
    while (waiting < span->first && !PreviewTextRun::writes(shown[span->first - 1 - waiting]))
        ++waiting;

    const auto figureStart = [](const PreviewRenderingFigure &figure) { return figure.position; };
    const auto firstFigure = std::partition_point(rendering.figures.begin(), rendering.figures.end(),
                                                  [&](const PreviewRenderingFigure &figure) { return figure.position < from; });
    const int figuresBefore = int(firstFigure - rendering.figures.begin());
    const int figuresRemoved = int(std::partition_point(firstFigure, rendering.figures.end(),
                                                        [&](const PreviewRenderingFigure &figure) { return figure.position < to; })
                                   - firstFigure);

    PreviewRendering written;
    written.document = rendering.document;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(from);
    // Qt drops an empty block whose separator goes, rather than the block after it: the block
    // the new ones follow gets its format back.
    const QTextBlockFormat kept = span->followsOutput ? cursor.blockFormat() : QTextBlockFormat();
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setBlockFormat(kept);
    if (!span->followsOutput) {
        // The first block as a new document has it.
        cursor.setBlockCharFormat(QTextCharFormat());
    }
    PreviewTextRun run(style, written, cursor, !span->followsOutput, figuresBefore);
    run.addPending(int(waiting));
    for (qsizetype i = span->first; i < span->wantedEnd; ++i)
        run.appendTopLevel(nodes[i], PreviewTextRun::gapBefore(i));
    // The first character after the span's output: what was at `to`.
    const int end = run.position();
    run.noteStart(outputFollows ? end + 1 : document->characterCount() - 1);
    PreviewTextRun::collapseSpacers(document->findBlock(from), document->findBlock(end));
    const int delta = end - to;

    const PreviewTextChange change{figuresBefore, figuresRemoved, int(written.figures.size())};
    QList<int> starts = rendering.blockStarts.mid(0, span->first - waiting);
    starts.append(written.blockStarts);
    for (qsizetype i = span->shownEnd; i < shown.size(); ++i)
        starts.append(rendering.blockStarts[i] + delta);
    rendering.blockStarts = std::move(starts);
    rendering.figures = previewSpliced(rendering.figures, from, to, written.figures, delta, figureStart,
                                       [](PreviewRenderingFigure figure, int by) {
                                           figure.position += by;
                                           return figure;
                                       });
    rendering.copyRegions = previewSpliced(
        rendering.copyRegions, from, to, written.copyRegions, delta, [](const PreviewRenderingCopyRegion &region) { return region.start; },
        [](PreviewRenderingCopyRegion region, int by) {
            region.start += by;
            region.end += by;
            for (PreviewRenderingCorner &corner : region.corners) {
                corner.start += by;
                corner.end += by;
            }
            return region;
        });
    // The new figures are laid out at the end of this edit.
    if (!rendering.figures.isEmpty() || change.removedFigures > 0)
        installPreviewFigures(rendering);
    cursor.endEditBlock();
    // Each its own edit: Qt lays out again everything between the changes of one edit.
    if (change.addedFigures != change.removedFigures)
        renumberPreviewFigures(rendering, change.firstFigure + change.addedFigures);
    return change;
}
