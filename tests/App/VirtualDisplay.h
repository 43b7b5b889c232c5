#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// A private X server (Xvfb) for running the real program as a person would, and xdotool to
// find its windows and type into them. Each instance takes a free display of its own.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // Why the display cannot run here (Xvfb or xdotool missing, the server did not come up);
    // none when it runs.
    const std::optional<QString> &unavailable() const { return m_unavailable; }
    // ":N"
    const QString &name() const { return m_name; }
    // The system environment with DISPLAY set and Qt on X11.
    QProcessEnvironment environment() const;

    // Runs xdotool with `arguments`; its output, or none when it failed.
    std::optional<QString> xdotool(const QStringList &arguments, int timeoutMs = 10000) const;
    // The first window whose name matches the regular expression, waiting up to `timeoutMs`.
    std::optional<QString> waitForWindow(const QString &namePattern, int timeoutMs = 30000) const;
    // The window's current name.
    QString windowName(const QString &window) const;
    // The screen as a person sees it: the root window with every visible window (menus too,
    // which a dump of the root leaves black here) drawn over it, smaller ones on top; none when
    // that failed.
    std::optional<QImage> screenshot() const;
    // What the window shows now; none when it cannot be read.
    std::optional<QImage> grab(const QString &window) const { return dump(window); }

private:
    // One window (or "root") as xwd dumps it, read back into an image.
    std::optional<QImage> dump(const QString &window) const;

    QProcess m_server;
    QString m_name;
    std::optional<QString> m_unavailable;
};
