/*
 * Loads one window's panel layout from the user defaults and writes the whole of it back on every
 * set. Reading tries the suffixed key before the plain one, then checks type and range, so a bad
 * entry gives the field's built-in value or the nearest limit. The setters share one path: assign
 * the field, persist, emit its own signal if it differs, then the general one. The two terminal
 * flags afterwards compare the full-height state with the last one told and call the handler on a
 * flip.
 */
#include "Core/Window/WindowChrome.h"

#include "Platform/UserDefaults.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

const QString showSidebarKey = QStringLiteral("showSidebar");
const QString sidebarWidthKey = QStringLiteral("sidebarWidth");
const QString showRightDockKey = QStringLiteral("showRightDock");
const QString rightDockWidthKey = QStringLiteral("rightDockWidth");
const QString showTerminalKey = QStringLiteral("showTerminal");
const QString terminalHeightKey = QStringLiteral("terminalHeight");
const QString terminalMaximizedKey = QStringLiteral("terminalMaximized");
const QString showTerminalListKey = QStringLiteral("showTerminalList");
const QString terminalListWidthKey = QStringLiteral("terminalListWidth");
const QString showToolbarKey = QStringLiteral("showToolbar");

// Text such as "300" and booleans are refused although QVariant could convert them, so such an
// entry leaves the initial size in place.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

const QStringList &WindowChrome::keys()
{
    static const QStringList all{showSidebarKey,      sidebarWidthKey,      showRightDockKey,
                                 rightDockWidthKey,   showTerminalKey,      terminalHeightKey,
                                 terminalMaximizedKey, showTerminalListKey, terminalListWidthKey,
                                 showToolbarKey};
    return all;
}

WindowChrome::WindowChrome(const WindowScope &scope, UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_suffix(scope.suffix())
{
    // The terminal always starts hidden and not maximized, whatever the last run left.
    m_showSidebar = storedFlag(showSidebarKey, m_showSidebar);
    m_sidebarWidth = storedSize(sidebarWidthKey, m_sidebarWidth, sidebarWidthLimits);
    m_showRightDock = storedFlag(showRightDockKey, m_showRightDock);
    m_rightDockWidth = storedSize(rightDockWidthKey, m_rightDockWidth, rightDockWidthLimits);
    m_terminalHeight = storedSize(terminalHeightKey, m_terminalHeight, terminalHeightLimits);
    m_showTerminalList = storedFlag(showTerminalListKey, m_showTerminalList);
    m_terminalListWidth = storedSize(terminalListWidthKey, m_terminalListWidth, terminalListWidthLimits);
    m_showToolbar = storedFlag(showToolbarKey, m_showToolbar);
    // Both terminal flags are still false here, so the baseline is false and the first change to
    // full height gets told.
    m_lastFullHeight = isFullHeight();
    // The fields above were assigned directly, not through setters, so opening a window writes
    // nothing to the defaults.
    m_isLoading = false;
}

QVariant WindowChrome::stored(const QString &key) const
{
    const QVariant own = m_defaults.object(key + m_suffix);
    // An own value of the wrong type still wins over the plain key; the callers then fall back to
    // the initial value, not to the main window's.
    return own.isValid() ? own : m_defaults.object(key);
}

bool WindowChrome::storedFlag(const QString &key, bool initial) const
{
    const QVariant value = stored(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : initial;
}

double WindowChrome::storedSize(const QString &key, double initial, SizeLimits limits) const
{
    const QVariant value = stored(key);
    if (!isNumber(value))
        return initial;
    const double size = value.toDouble();
    // NaN would pass through the clamp unchanged and infinity would turn into a limit, so both
    // give the initial size instead.
    if (!std::isfinite(size))
        return initial;
    // With the sidebar limits of 120 and 1200, a stored 40 becomes 120 and a stored 5000 becomes
    // 1200.
    return std::clamp(size, limits.minimum, limits.maximum);
}

template <typename T>
void WindowChrome::assign(T &field, T value, void (WindowChrome::*signal)())
{
    // Compared before the assignment overwrites the old value. Persisting comes ahead of the
    // signals, so the layout has been handed to the defaults by the time a slot runs.
    const bool differs = field != value;
    field = value;
    persist();
    if (differs)
        emit(this->*signal)();
    emit changed();
}

void WindowChrome::setShowSidebar(bool value) { assign(m_showSidebar, value, &WindowChrome::showSidebarChanged); }
void WindowChrome::setSidebarWidth(double value) { assign(m_sidebarWidth, value, &WindowChrome::sidebarWidthChanged); }
void WindowChrome::setShowRightDock(bool value) { assign(m_showRightDock, value, &WindowChrome::showRightDockChanged); }
void WindowChrome::setRightDockWidth(double value) { assign(m_rightDockWidth, value, &WindowChrome::rightDockWidthChanged); }
void WindowChrome::setTerminalHeight(double value) { assign(m_terminalHeight, value, &WindowChrome::terminalHeightChanged); }
void WindowChrome::setShowTerminalList(bool value) { assign(m_showTerminalList, value, &WindowChrome::showTerminalListChanged); }
void WindowChrome::setTerminalListWidth(double value) { assign(m_terminalListWidth, value, &WindowChrome::terminalListWidthChanged); }
void WindowChrome::setShowToolbar(bool value) { assign(m_showToolbar, value, &WindowChrome::showToolbarChanged); }

void WindowChrome::setShowTerminal(bool value)
{
    assign(m_showTerminal, value, &WindowChrome::showTerminalChanged);
    // Checked after the assignment, as isFullHeight() reads the fields. If the terminal is already
    // maximized, showing it flips the state to true; if it is not, nothing is told.
    noteFullHeightChanged();
}

void WindowChrome::setTerminalMaximized(bool value)
{
    assign(m_terminalMaximized, value, &WindowChrome::terminalMaximizedChanged);
    noteFullHeightChanged();
}

void WindowChrome::persist()
{
    if (m_isLoading)
        return;
    // Values inherited from the plain keys are written too, so after its first change this window
    // no longer follows the main window's layout.
    m_defaults.setBool(m_showSidebar, showSidebarKey + m_suffix);
    m_defaults.setNumber(m_sidebarWidth, sidebarWidthKey + m_suffix);
    m_defaults.setBool(m_showRightDock, showRightDockKey + m_suffix);
    m_defaults.setNumber(m_rightDockWidth, rightDockWidthKey + m_suffix);
    m_defaults.setBool(m_showTerminal, showTerminalKey + m_suffix);
    m_defaults.setNumber(m_terminalHeight, terminalHeightKey + m_suffix);
    m_defaults.setBool(m_terminalMaximized, terminalMaximizedKey + m_suffix);
    m_defaults.setBool(m_showTerminalList, showTerminalListKey + m_suffix);
    m_defaults.setNumber(m_terminalListWidth, terminalListWidthKey + m_suffix);
    m_defaults.setBool(m_showToolbar, showToolbarKey + m_suffix);
}

void WindowChrome::noteFullHeightChanged()
{
    if (m_isLoading)
        return;
    const bool fullHeight = isFullHeight();
    if (fullHeight == m_lastFullHeight)
        return;
    // Recorded before the call, so a handler that sets a terminal flag itself is compared with the
    // new state and not told the same flip again.
    m_lastFullHeight = fullHeight;
    if (m_fullHeightDidChange)
        m_fullHeightDidChange(fullHeight);
}

void WindowChrome::setFullHeightDidChange(std::function<void(bool)> handler)
{
    m_fullHeightDidChange = std::move(handler);
}

// Any later setter writes all the keys again, so this belongs after the window's last change.
void WindowChrome::discardPersisted()
{
    if (m_suffix.isEmpty())
        return;
    for (const QString &key : keys())
        m_defaults.removeObject(key + m_suffix);
}
