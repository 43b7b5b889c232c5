#pragma once

#include "Terminal/TerminalView.h"

#include "TerminalTestShell.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <functional>

// What the terminal tests that act as a user share: mouse events at cells, and a child that
// records the bytes it is sent.
namespace TerminalTestInput {

// The middle of a cell, or (with `boundary`) the line before it.
inline QPointF cellPoint(const TerminalView &view, int row, int column, bool boundary = false)
{
    const QSizeF cell = view.cellSize();
    return {(column + (boundary ? 0.0 : 0.5)) * cell.width(), (row + 0.5) * cell.height()};
}

inline void sendMouse(TerminalView &view, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, view.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseMove ? Qt::MouseButtons(button) : held, modifiers);
    QApplication::sendEvent(&view, &event);
}

inline void drag(TerminalView &view, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    sendMouse(view, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
}

// Two clicks as the platform delivers them: the second press comes as a double-click.
inline void doubleClick(TerminalView &view, QPointF at)
{
    sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

inline void tripleClick(TerminalView &view, QPointF at)
{
    doubleClick(view, at);
    sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

inline void sendWheel(TerminalView &view, QPointF at, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
}

// Starts a child that runs `setup` in raw mode without echo, says "ready", reads `byteCount`
// bytes and shows them as `od -c` does (words separated by single spaces); `act` then sends
// them. Empty when the child did not answer.
inline QString bytesTheChildReads(TerminalView &view, const QString &setup, int byteCount, const std::function<void()> &act)
{
    const QString script = QStringLiteral("stty raw -echo; %1; echo ready; dd bs=1 count=%2 2>/dev/null | od -An -c; echo end")
                               .arg(setup.isEmpty() ? QStringLiteral(":") : setup)
                               .arg(byteCount);
    if (!view.startChild(TerminalTestShell::shLaunch(script)) || !TerminalTestShell::waitForText(view, QStringLiteral("ready")))
        return {};
    act();
    if (!TerminalTestShell::waitForText(view, QStringLiteral("end")))
        return {};
    // The screen may be wider than od's lines: its rows are joined before they are split.
    return view.screenText().section(QStringLiteral("ready"), 1).section(QStringLiteral("end"), 0, 0).simplified();
}

} // namespace TerminalTestInput
