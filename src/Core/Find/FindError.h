#pragma once

#include <QString>

// Why a search gave no answer. `message` is the sentence shown to the user.
struct FindError {
    enum class Code {
        // The query is a regular expression the engine cannot compile. Matching functions
        // never report it (such a query simply finds nothing); `FindPattern::compile` does, for
        // callers that want to say why nothing was found.
        invalidExpression,
        // Matching ran past the time budget, as a pattern with nested repetition can on a
        // long line. What was found so far is dropped: a partial count would be a wrong one.
        tookTooLong,
        // The expression needs more backtracking memory than matching may take on this text.
        tooComplex,
    };

    Code code = Code::tookTooLong;
    QString message;

    friend bool operator==(const FindError &, const FindError &) = default;
};
