#pragma once

#include <QString>
#include <QWidget>

class Workspace;

// The offer above the terminal panes to let Claude Code, started in a terminal, see the open
// files and the other terminals: "Set Up…", or × to decline for good (the Terminal menu keeps
// the set-up).
class ClaudeCodeSetupBanner : public QWidget {
    Q_OBJECT

public:
    // "Set Up…" runs the window's command of this id (the Terminal menu's "Set Up Claude Code
    // Integration…"), and is disabled while no such command is registered.
    static inline const QString setUpCommand = QStringLiteral("terminal.setUpClaudeCode");

    explicit ClaudeCodeSetupBanner(Workspace &workspace, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
