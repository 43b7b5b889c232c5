#pragma once

#include "Platform/TextRange.h"

#include <QList>

// One match with its capture groups: `groups[0]` is the whole match, `groups[n]` the n-th
// group, with location -1 for a group that took no part in the match.
struct FindMatch {
    QList<TextRange> groups;

    TextRange range() const { return groups.value(0); }

    friend bool operator==(const FindMatch &, const FindMatch &) = default;
};
