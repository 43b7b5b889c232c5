#pragma once

#include <QRect>
#include <QString>

#include <optional>

class QWidget;

// A window's place and size as it is kept between runs: the window's rectangle and the
// available area of the screen it was on, written as eight whole numbers
// "x y width height screenX screenY screenWidth screenHeight".
struct WindowFrame {
    QRect frame;
    QRect screen;

    // The frame of `window` in its normal state (not maximised or full screen).
    static WindowFrame of(const QWidget &window);
    // Nullopt for anything but eight integers with a positive window size.
    static std::optional<WindowFrame> fromString(const QString &text);
    QString toString() const;

    // Puts `window` back: the size always (within its minimum and the screen), the position
    // only where the platform lets a program place its windows (not under Wayland) and only
    // when the window would then lie on a screen.
    void applyTo(QWidget &window) const;

    friend bool operator==(const WindowFrame &, const WindowFrame &) = default;
};
