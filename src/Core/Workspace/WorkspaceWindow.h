#pragma once

#include <QObject>
#include <QString>

class WindowCloseGuard;

// An editor window as the registry of windows sees it: the view layer implements it over its
// platform window and hands it to `WorkspaceRegistry::attach`. Its signals are the window's
// life as the registry follows it. Dies with the window.
class WorkspaceWindow : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~WorkspaceWindow() override;

    // The platform window itself: what the registry's `keyWindow` and `mainWindow` answer.
    virtual QObject *platformWindow() const = 0;
    virtual bool isKey() const = 0;
    virtual bool isMain() const = 0;
    // The window's frame as a string that `restoreFrame` takes back.
    virtual QString savedFrame() const = 0;
    virtual void restoreFrame(const QString &frame) = 0;
    // The workspace's part of the window title.
    virtual void setWorkspaceTitle(const QString &title) = 0;
    // Closes the window as its close button does: the close guard is asked first.
    virtual void performClose() = 0;
    // The guard the window asks before it closes; the window does not own it.
    virtual void setCloseGuard(WindowCloseGuard *guard) = 0;

signals:
    void becameKey();
    void becameMain();
    void moved();
    void resized();
    // The window is closing for good: its guard let it.
    void willClose();
};
