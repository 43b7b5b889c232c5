#pragma once

#include <QObject>

// The terminals of one window. Every window, the detached one too, makes one when it is made,
// so making it starts nothing: a shell runs only once a terminal is asked for.
class TerminalController : public QObject {
    Q_OBJECT

public:
    explicit TerminalController(QObject *parent = nullptr) : QObject(parent) {}

    // Ends every terminal of the window, as its window closes or the application quits. No
    // terminal runs yet, so there is nothing to end.
    void shutDownAll() {}

signals:
    void changed();
};
