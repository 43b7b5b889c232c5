/*
 * Takes a window's rectangle, turns it into text and back, and applies it to a window again.
 * toString() and fromString() must keep the same order of the eight numbers. applyTo() goes by the
 * screens present now, not by the stored one.
 */
#include "Views/WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace {

bool placesWindows()
{
    // The prefix also covers variants such as "wayland-egl".
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The screen area that holds enough of `frame` to grab it by, if any.
std::optional<QRect> screenShowing(const QRect &frame)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry().intersected(frame);
        // Each screen is judged alone: a window showing 90 pixels of width on each of two screens
        // counts as on neither. The first screen with enough of it wins.
        if (shared.width() >= 100 && shared.height() >= 50)
            return screen->availableGeometry();
    }
    return std::nullopt;
}

} // namespace

WindowFrame WindowFrame::of(const QWidget &window)
{
    const QRect frame = window.isMaximized() || window.isFullScreen() ? window.normalGeometry() : window.geometry();
    const QScreen *screen = window.screen();
    return {frame, screen ? screen->availableGeometry() : QRect()};
}

std::optional<WindowFrame> WindowFrame::fromString(const QString &text)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 8)
        return std::nullopt;
    int numbers[8] = {};
    for (int index = 0; index < 8; ++index) {
        bool ok = false;
        numbers[index] = parts.at(index).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // The position may be negative, as on a screen left of the primary one. The screen's size is
    // not checked, since of() writes "0 0 0 0" when there is no screen.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return WindowFrame{QRect(numbers[0], numbers[1], numbers[2], numbers[3]),
                       QRect(numbers[4], numbers[5], numbers[6], numbers[7])};
}

QString WindowFrame::toString() const
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(screen.x())
        .arg(screen.y())
        .arg(screen.width())
        .arg(screen.height());
}

void WindowFrame::applyTo(QWidget &window) const
{
    const std::optional<QRect> onScreen = screenShowing(frame);
    QSize size = frame.size().expandedTo(window.minimumSize());
    const QScreen *current = window.screen();
    const QRect room = onScreen ? *onScreen : current ? current->availableGeometry() : QRect();
    // A 2000 by 1200 window in a 1920 by 1040 area becomes 1920 by 1040. The minimum is applied
    // last, so it wins over a smaller screen.
    if (room.isValid())
        size = size.boundedTo(room.size()).expandedTo(window.minimumSize());
    if (placesWindows() && onScreen)
        window.setGeometry(QRect(frame.topLeft(), size));
    else
        window.resize(size);
}
