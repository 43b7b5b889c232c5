#pragma once

#include "Core/Find/FileReplacementReport.h"
#include "Core/Find/FileSearchHit.h"

#include <QList>

// What replacing the chosen results on disk did, and the results to show afterwards: the
// given ones in their order, without those replaced, the others of rewritten files moved to
// where their text now is.
struct SelectiveReplacement {
    FileReplacementReport report;
    QList<FileSearchHit> remainingHits;

    friend bool operator==(const SelectiveReplacement &, const SelectiveReplacement &) = default;
};
