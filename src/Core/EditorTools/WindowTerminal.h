#pragma once

class TerminalSession;

// One of a window's terminals as the terminal tools see it: in the panel below the editor, or
// in the right dock with a command-line agent.
struct WindowTerminal {
    TerminalSession *session = nullptr;
    bool isInDock = false;
};
