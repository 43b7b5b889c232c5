#pragma once

#include <QWidget>

class Workspace;

// The offer above the terminal panes to let Claude Code, started in a terminal, see the open
// files and the other terminals: "Set Up…", or × to decline for good (the Terminal menu keeps
// the set-up).
class ClaudeCodeSetupBanner : public QWidget {
    Q_OBJECT

public:
    explicit ClaudeCodeSetupBanner(Workspace &workspace, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
