#pragma once

#include "Core/Terminals/TerminalBinding.h"

#include <optional>

// What a request for one more terminal comes to: a terminal started for a document or folder
// without a question, or the question what it should be bound to.
struct NewTerminalResolution {
    // Set when a terminal starts without asking; none means ask.
    std::optional<TerminalBinding> start;

    bool asks() const { return !start; }

    friend bool operator==(const NewTerminalResolution &, const NewTerminalResolution &) = default;
};
