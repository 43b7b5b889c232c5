#include "Terminal/TerminalKeys.h"

#include <array>
#include <utility>

namespace {

int vtermModifiers(Qt::KeyboardModifiers modifiers)
{
    int result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    return result;
}

VTermKey editingKey(int qtKey)
{
    static constexpr std::array<std::pair<int, VTermKey>, 15> keys{{
        {Qt::Key_Return, VTERM_KEY_ENTER},
        {Qt::Key_Enter, VTERM_KEY_ENTER},
        {Qt::Key_Tab, VTERM_KEY_TAB},
        {Qt::Key_Backtab, VTERM_KEY_TAB},
        {Qt::Key_Backspace, VTERM_KEY_BACKSPACE},
        {Qt::Key_Escape, VTERM_KEY_ESCAPE},
        {Qt::Key_Up, VTERM_KEY_UP},
        {Qt::Key_Down, VTERM_KEY_DOWN},
        {Qt::Key_Left, VTERM_KEY_LEFT},
        {Qt::Key_Right, VTERM_KEY_RIGHT},
        {Qt::Key_Insert, VTERM_KEY_INS},
        {Qt::Key_Delete, VTERM_KEY_DEL},
        {Qt::Key_Home, VTERM_KEY_HOME},
        {Qt::Key_End, VTERM_KEY_END},
        {Qt::Key_PageUp, VTERM_KEY_PAGEUP},
    }};
    if (qtKey == Qt::Key_PageDown)
        return VTERM_KEY_PAGEDOWN;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return VTermKey(VTERM_KEY_FUNCTION(qtKey - Qt::Key_F1 + 1));
    for (const auto &[qt, vterm] : keys)
        if (qt == qtKey)
            return vterm;
    return VTERM_KEY_NONE;
}

// Keys of the number pad, which libvterm sends as application keypad sequences when the child
// asked for them and as their characters otherwise.
VTermKey keypadKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return VTermKey(VTERM_KEY_KP_0 + (qtKey - Qt::Key_0));
    switch (qtKey) {
    case Qt::Key_Asterisk: return VTERM_KEY_KP_MULT;
    case Qt::Key_Plus: return VTERM_KEY_KP_PLUS;
    case Qt::Key_Comma: return VTERM_KEY_KP_COMMA;
    case Qt::Key_Minus: return VTERM_KEY_KP_MINUS;
    case Qt::Key_Period: return VTERM_KEY_KP_PERIOD;
    case Qt::Key_Slash: return VTERM_KEY_KP_DIVIDE;
    case Qt::Key_Equal: return VTERM_KEY_KP_EQUAL;
    default: return VTERM_KEY_NONE;
    }
}

} // namespace

namespace TerminalKeys {

Stroke fromKey(int qtKey, Qt::KeyboardModifiers qtModifiers, const QString &text)
{
    Stroke stroke;
    stroke.modifiers = vtermModifiers(qtModifiers);
    if (qtKey == Qt::Key_Backtab)
        stroke.modifiers |= VTERM_MOD_SHIFT;
    // The keypad's Enter stays Enter (CR): libvterm 0.1.4 sends LF for it outside the
    // application keypad mode, which shells do not take as Return.
    if (qtModifiers & Qt::KeypadModifier) {
        stroke.key = keypadKey(qtKey);
        if (stroke.key != VTERM_KEY_NONE)
            return stroke;
    }
    stroke.key = editingKey(qtKey);
    if (stroke.key != VTERM_KEY_NONE)
        return stroke;

    // With Ctrl the text is already a control character (or nothing); libvterm makes the
    // control character from the key's own character and the modifier.
    const bool control = qtModifiers & Qt::ControlModifier;
    if (control && qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) {
        char32_t character = char32_t(qtKey);
        if (character >= U'A' && character <= U'Z')
            character += U'a' - U'A';
        stroke.characters = character;
        return stroke;
    }
    for (const char32_t character : text.toStdU32String())
        if (character >= 0x20 && character != 0x7f)
            stroke.characters += character;
    return stroke;
}

} // namespace TerminalKeys
