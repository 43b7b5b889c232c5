#pragma once

#include <QString>

// Why a terminal emulator could not do what it was asked; the message is shown to the user as
// it stands.
struct TerminalEmulatorError {
    QString message;

    bool operator==(const TerminalEmulatorError &) const = default;
};
