#pragma once

#include <QObject>
#include <QUuid>

class Workspace;

// Tells when the window's active document becomes another one, out of all the window's changes:
// the terminal panel and the agent pages resolve what they show then, and only then.
class ActiveDocumentChanges : public QObject {
    Q_OBJECT

public:
    explicit ActiveDocumentChanges(Workspace &workspace, QObject *parent = nullptr);

signals:
    void changed();

private:
    void check();

    Workspace &m_workspace;
    QUuid m_active;
};
