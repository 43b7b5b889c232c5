#pragma once

#include <QObject>

// A window's find model: what the find bar searches for and how. Each window has its own; the
// window forwards its change announcements to its own observers.
class FindState : public QObject {
    Q_OBJECT

public:
    explicit FindState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};
