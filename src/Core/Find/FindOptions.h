#pragma once

// How a query is matched. `wrapAround` and `inSelection` are read by the commands that step
// through matches; the matching functions themselves look only at the first three.
struct FindOptions {
    bool matchCase = false;
    bool wholeWord = false;
    bool useRegex = false;
    bool wrapAround = false;
    // The find commands pass the selection as the range to search; the engine never reads it.
    bool inSelection = false;

    friend bool operator==(const FindOptions &, const FindOptions &) = default;
};
