#pragma once

#include <QFont>
#include <QSize>

// What a terminal emulator is made with: its first size in pixels (its container resizes it
// from then on), its monospaced font and how many lines scrolled off the top it keeps.
struct TerminalEmulatorOptions {
    QSize size{640, 200};
    QFont font;
    int scrollbackLines = 10'000;
};
