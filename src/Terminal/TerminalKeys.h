#pragma once

#include <QString>
#include <Qt>

#include <vterm_keycodes.h>

// From a key press to what libvterm is asked to send for it: a key with a sequence of its own
// (arrows, editing keys, function keys, the keypad), or characters, each with the modifiers
// libvterm speaks (Shift, Alt as an ESC prefix, Ctrl). libvterm writes the bytes, and answers
// the modes the child set (application cursor keys and keypad).
namespace TerminalKeys {

struct Stroke {
    VTermKey key = VTERM_KEY_NONE;
    // The characters to send when `key` is none; empty with `key` none: nothing to send.
    std::u32string characters;
    int modifiers = VTERM_MOD_NONE;

    bool operator==(const Stroke &) const = default;
};

Stroke fromKey(int qtKey, Qt::KeyboardModifiers qtModifiers, const QString &text);

} // namespace TerminalKeys
