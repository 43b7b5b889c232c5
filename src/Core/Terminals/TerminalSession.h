#pragma once

#include <QObject>

// One terminal of a window: a shell or a command-line agent running in a pseudo-terminal.
class TerminalSession : public QObject {
    Q_OBJECT

public:
    explicit TerminalSession(QObject *parent = nullptr) : QObject(parent) {}
};
