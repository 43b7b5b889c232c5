#pragma once

#include <QObject>

// The editor-tools server of one window: what an agent may ask of the window's editors. Built
// by its first use.
class EditorContextServer : public QObject {
    Q_OBJECT

public:
    explicit EditorContextServer(QObject *parent = nullptr) : QObject(parent) {}
};
