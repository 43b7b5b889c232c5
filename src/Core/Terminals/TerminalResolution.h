#pragma once

#include "Core/Terminals/TerminalBinding.h"

#include <optional>

// What the terminal panel should show: a terminal with a binding, a new one started with it, or
// nothing until the user says what a terminal should be bound to.
struct TerminalResolution {
    enum class Kind { show, start, ask };

    Kind kind = Kind::ask;
    // Set for `show` and `start`.
    std::optional<TerminalBinding> binding;

    static TerminalResolution show(const TerminalBinding &binding) { return {Kind::show, binding}; }
    static TerminalResolution start(const TerminalBinding &binding) { return {Kind::start, binding}; }
    static TerminalResolution ask() { return {}; }

    friend bool operator==(const TerminalResolution &, const TerminalResolution &) = default;
};
