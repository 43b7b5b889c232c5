#pragma once

#include "Views/Terminal/TerminalHeaderButton.h"

class Workspace;

// The header button that lets the terminal fill the window's height and gives it back its own
// height. It follows the window's full-height flag, however that changed, and is prominent
// while the terminal fills the window.
class TerminalFullHeightButton : public TerminalHeaderButton {
    Q_OBJECT

public:
    explicit TerminalFullHeightButton(Workspace &workspace, QWidget *parent = nullptr);

private:
    void follow(bool maximized);
};
