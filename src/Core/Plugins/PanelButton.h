/*
 * Holds a button's decoded values; two buttons are equal when all five members match.
 */
#pragma once

#include <QString>

#include <optional>

// A "button" block.
struct PanelButton {
    QString id;
    QString title;
    std::optional<QString> symbol;
    bool isProminent = false;
    bool isEnabled = true;

    friend bool operator==(const PanelButton &, const PanelButton &) = default;
};
