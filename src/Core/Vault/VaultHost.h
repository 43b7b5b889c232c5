#pragma once

// What the vault's model asks of its window, which it cannot draw itself. The window registers
// one with the controller; without one (no window yet, or tests) every call is left out. In
// turn the window tells the controller of input in it (`noteActivity`, which alone postpones the
// idle lock), of its becoming or ceasing to be active (`changed`) and of its closing or
// miniaturizing (`windowHidden`).
class VaultHost {
public:
    virtual ~VaultHost() = default;

    // Brings the window forward, making it on the first call.
    virtual void present() = 0;
    // Ends any text editing in the window and empties its field editor and that editor's undo,
    // so that no typed password or note text stays in it.
    virtual void endEditing() = 0;
    // Empties the note view's text and undo history. The view's own change notification for this
    // comes back to the controller while it clears, and is ignored there.
    virtual void clearNoteEditor() = 0;
    // Whether the window is the application's active window, or else its main one.
    virtual bool isFrontmost() const = 0;

protected:
    VaultHost() = default;
};
