#pragma once

#include <QObject>

// The plug-ins of one window. Made with the window and cheap until a plug-in is loaded.
class PluginManager : public QObject {
    Q_OBJECT

public:
    explicit PluginManager(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};
