#pragma once

#include <QObject>

// The terminals of one window. Every window, the detached one too, makes one when it is made,
// so making it starts nothing: a shell runs only once a terminal is asked for.
class TerminalController : public QObject {
    Q_OBJECT

public:
    explicit TerminalController(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};
