/*
 * Finds the blocks two lists share at their start and end, so that what lies between is the part
 * that differs. drawAlike and the helpers call each other to compare nested blocks and list items
 * at any depth.
 */
#include "Views/Preview/PreviewNodeDiff.h"

#include <algorithm>

namespace {

bool previewNodesAlike(const QList<PreviewNode> &a, const QList<PreviewNode> &b)
{
    // With both ends given, lists of different lengths compare unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), &PreviewNodeDiff::drawAlike);
}

bool previewItemsAlike(const PreviewListItem &a, const PreviewListItem &b)
{
    return a.spans == b.spans && a.checked == b.checked && previewNodesAlike(a.children, b.children);
}

bool previewListsAlike(const PreviewList &a, const PreviewList &b)
{
    return a.isOrdered == b.isOrdered && a.start == b.start
        && std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), &previewItemsAlike);
}

} // namespace

bool PreviewNodeDiff::drawAlike(const PreviewNode &a, const PreviewNode &b)
{
    return a.kind == b.kind && a.level == b.level && a.spans == b.spans && a.text == b.text && a.language == b.language
        && previewNodesAlike(a.children, b.children) && previewListsAlike(a.listContent, b.listContent)
        && a.tableContent == b.tableContent && a.figureContent == b.figureContent;
}

PreviewNodeDiff PreviewNodeDiff::between(const QList<PreviewNode> &shown, const QList<PreviewNode> &wanted)
{
    const qsizetype shorter = std::min(shown.size(), wanted.size());
    PreviewNodeDiff diff;
    while (diff.prefix < shorter && drawAlike(shown[diff.prefix], wanted[diff.prefix]))
        ++diff.prefix;
    // Counting the prefix here keeps a block from being matched twice: from A to A, A the prefix
    // is 1 and the suffix 0, leaving one added block.
    while (diff.prefix + diff.suffix < shorter
           && drawAlike(shown[shown.size() - 1 - diff.suffix], wanted[wanted.size() - 1 - diff.suffix]))
        ++diff.suffix;
    return diff;
}
