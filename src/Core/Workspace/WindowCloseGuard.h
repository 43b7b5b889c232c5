#pragma once

#include <QObject>

#include <functional>

// Stands before an editor window's own handling of a close: the window closes only when
// `permit` allows it, and then as its own handling decides.
class WindowCloseGuard : public QObject {
    Q_OBJECT

public:
    explicit WindowCloseGuard(std::function<bool()> permit, QObject *parent = nullptr);

    // Whether the window may close now; asks the user where the permit does.
    bool windowShouldClose() const;

private:
    std::function<bool()> m_permit;
};
