#pragma once

// How failures print the updater's values: a state as its kind, figures, file and message.

#include "Core/Updates/UpdateAnswer.h"
#include "Core/Updates/UpdateState.h"

#include "support/ValuePrinting.h"

#include <ostream>

inline void PrintTo(const UpdateState &state, std::ostream *out)
{
    *out << "{kind " << int(state.kind) << ", version \"" << (state.manifest ? state.manifest->version.toStdString() : "")
         << "\", " << state.received << " of " << state.expected << ", file \"" << state.file.toStdString()
         << "\", message \"" << state.message.toStdString() << "\"}";
}

inline void PrintTo(const UpdateAnswer &answer, std::ostream *out)
{
    *out << "{kind " << int(answer.kind) << ", \"" << answer.text.toStdString() << "\"}";
}
