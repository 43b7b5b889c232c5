#pragma once

#include "Core/Window/WindowScope.h"

#include <QObject>
#include <QString>

#include <functional>

class UserDefaults;

// One window's panel layout: which of the toolbar, sidebar, right dock, terminal panel and
// terminal list are shown, how wide or tall each is, and whether the terminal fills the window's height.
// Every change is written at once under the window's keys so a reopened window gets its panels
// back. A window other than "main" reads the "main" window's value for any key it has not
// stored yet, and writes its own keys only from its first change on. Main thread only.
class WindowChrome : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showSidebar READ showSidebar WRITE setShowSidebar NOTIFY showSidebarChanged)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth WRITE setSidebarWidth NOTIFY sidebarWidthChanged)
    Q_PROPERTY(bool showRightDock READ showRightDock WRITE setShowRightDock NOTIFY showRightDockChanged)
    Q_PROPERTY(double rightDockWidth READ rightDockWidth WRITE setRightDockWidth NOTIFY rightDockWidthChanged)
    Q_PROPERTY(bool showTerminal READ showTerminal WRITE setShowTerminal NOTIFY showTerminalChanged)
    Q_PROPERTY(double terminalHeight READ terminalHeight WRITE setTerminalHeight NOTIFY terminalHeightChanged)
    Q_PROPERTY(bool terminalMaximized READ terminalMaximized WRITE setTerminalMaximized NOTIFY terminalMaximizedChanged)
    Q_PROPERTY(bool showTerminalList READ showTerminalList WRITE setShowTerminalList NOTIFY showTerminalListChanged)
    Q_PROPERTY(double terminalListWidth READ terminalListWidth WRITE setTerminalListWidth NOTIFY terminalListWidthChanged)
    Q_PROPERTY(bool showToolbar READ showToolbar WRITE setShowToolbar NOTIFY showToolbarChanged)

public:
    // The smallest and largest sizes the panels can be drawn at. Stored sizes outside them
    // (a hand-edited file, a value from a much larger screen) are brought inside when read, so
    // a panel can never come back too narrow to grab or wider than any window.
    struct SizeLimits {
        double minimum;
        double maximum;
    };
    static constexpr SizeLimits sidebarWidthLimits{120, 1200};
    static constexpr SizeLimits rightDockWidthLimits{180, 1600};
    static constexpr SizeLimits terminalHeightLimits{60, 1600};
    static constexpr SizeLimits terminalListWidthLimits{80, 800};

    // The ten keys in the order they are written; each is stored with the window suffix.
    static const QStringList &keys();

    WindowChrome(const WindowScope &scope, UserDefaults &defaults, QObject *parent = nullptr);

    bool showSidebar() const { return m_showSidebar; }
    double sidebarWidth() const { return m_sidebarWidth; }
    bool showRightDock() const { return m_showRightDock; }
    double rightDockWidth() const { return m_rightDockWidth; }
    bool showTerminal() const { return m_showTerminal; }
    double terminalHeight() const { return m_terminalHeight; }
    bool terminalMaximized() const { return m_terminalMaximized; }
    bool showTerminalList() const { return m_showTerminalList; }
    double terminalListWidth() const { return m_terminalListWidth; }
    bool showToolbar() const { return m_showToolbar; }

    // Each setter stores all ten values, even when the value did not change; the two terminal
    // flags also run the full-height check. Sizes are stored as given.
    void setShowSidebar(bool value);
    void setSidebarWidth(double value);
    void setShowRightDock(bool value);
    void setRightDockWidth(double value);
    void setShowTerminal(bool value);
    void setTerminalHeight(double value);
    void setTerminalMaximized(bool value);
    void setShowTerminalList(bool value);
    void setTerminalListWidth(double value);
    void setShowToolbar(bool value);

    // The terminal is shown and maximized.
    bool isFullHeight() const { return m_showTerminal && m_terminalMaximized; }

    QString suffix() const { return m_suffix; }

    // Writes all ten values under this window's keys.
    void persist();
    // Tells `fullHeightDidChange` when the full-height state differs from the one last told.
    void noteFullHeightChanged();
    // Called with the new full-height state when it flips.
    void setFullHeightDidChange(std::function<void(bool)> handler);
    // Removes this window's own keys; the "main" window's keys stay, as they are the layout
    // every new window starts from.
    void discardPersisted();

signals:
    void showSidebarChanged();
    void sidebarWidthChanged();
    void showRightDockChanged();
    void rightDockWidthChanged();
    void showTerminalChanged();
    void terminalHeightChanged();
    void terminalMaximizedChanged();
    void showTerminalListChanged();
    void terminalListWidthChanged();
    void showToolbarChanged();
    // After any of the ten values was set.
    void changed();

private:
    QVariant stored(const QString &key) const;
    bool storedFlag(const QString &key, bool initial) const;
    double storedSize(const QString &key, double initial, SizeLimits limits) const;
    template <typename T>
    void assign(T &field, T value, void (WindowChrome::*signal)());

    UserDefaults &m_defaults;
    const QString m_suffix;
    bool m_isLoading = true;
    bool m_showSidebar = false;
    double m_sidebarWidth = 258;
    bool m_showRightDock = false;
    double m_rightDockWidth = 320;
    bool m_showTerminal = false;
    double m_terminalHeight = 220;
    bool m_terminalMaximized = false;
    bool m_showTerminalList = true;
    double m_terminalListWidth = 170;
    bool m_showToolbar = true;
    std::function<void(bool)> m_fullHeightDidChange;
    bool m_lastFullHeight = false;
};
