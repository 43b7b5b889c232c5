#pragma once

#include "Core/Diff/EqualUnits.h"
#include "Core/Diff/LineHasher.h"
#include "Core/Diff/TextLines.h"

#include <algorithm>

// The common first and last lines of two texts. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

// The common first and last lines of two texts, found on the texts themselves: `prefix` lines
// end before `oldMiddle`/`newMiddle`, `suffix` lines start at `oldSuffix`/`newSuffix`. The
// same counts as comparing line by line from either end: equal stretches are compared as
// memory, and where they stop the lines are compared one by one, canonically.
struct CommonEnds {
    qsizetype prefix = 0;
    qsizetype oldMiddle = 0;
    qsizetype newMiddle = 0;
    qsizetype oldSuffix = 0;
    qsizetype newSuffix = 0;
};

inline CommonEnds commonEnds(const TextLines &old, const TextLines &new_)
{
    CommonEnds ends;
    const qsizetype equal = equalUnitsAtStart(old.units(), new_.units(), std::min(old.size(), new_.size()));
    const qsizetype lastBreak = equal == 0 ? -1 : QStringView(old.units(), equal).lastIndexOf(u'\n');
    ends.oldMiddle = ends.newMiddle = lastBreak + 1;
    ends.prefix = old.breaksIn(0, lastBreak + 1);
    while (ends.oldMiddle < old.size() && ends.newMiddle < new_.size()) {
        const auto [oldLine, oldNext] = old.lineAt(ends.oldMiddle);
        const auto [newLine, newNext] = new_.lineAt(ends.newMiddle);
        if (!sameLine(oldLine, newLine))
            break;
        ends.oldMiddle = oldNext;
        ends.newMiddle = newNext;
        ++ends.prefix;
    }

    ends.oldSuffix = old.size();
    ends.newSuffix = new_.size();
    if (ends.oldMiddle == old.size())
        return ends;
    // Every "\n" inside the equal last stretch starts a line that is equal whole; the line
    // it ends keeps at least one line in the middle of either side.
    const qsizetype oldBody = old.bodyEnd();
    const qsizetype newBody = new_.bodyEnd();
    const qsizetype room = std::max<qsizetype>(0, std::min(oldBody - ends.oldMiddle, newBody - ends.newMiddle));
    const qsizetype tail = equalUnitsAtEnd(old.units() + oldBody, new_.units() + newBody, room);
    const qsizetype firstBreak = QStringView(old.units() + oldBody - tail, tail).indexOf(u'\n');
    if (firstBreak >= 0) {
        ends.oldSuffix = oldBody - tail + firstBreak + 1;
        ends.newSuffix = newBody - tail + firstBreak + 1;
    }
    while (ends.oldSuffix > ends.oldMiddle && ends.newSuffix > ends.newMiddle) {
        const auto [oldLine, oldStart] = old.lineBefore(ends.oldSuffix);
        const auto [newLine, newStart] = new_.lineBefore(ends.newSuffix);
        if (!sameLine(oldLine, newLine))
            break;
        ends.oldSuffix = oldStart;
        ends.newSuffix = newStart;
    }
    return ends;
}

} // namespace UnifiedDiffDetail
