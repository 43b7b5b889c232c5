#pragma once

#include <QString>

// The two editions are built from one library; each executable names its edition once at
// start, and every feature that differs asks here instead of being compiled out.
class Edition {
public:
    enum Kind {
        directDownload,
        store,
    };

    // The edition of the running program. Until `setCurrent` is called this is the
    // direct-download edition, which is what tests and tools linking the library get.
    static Kind current();

    // Called once by the entry point before anything else runs.
    static void setCurrent(Kind kind);

    static bool isStore() { return current() == store; }

    Edition() = delete;
};
