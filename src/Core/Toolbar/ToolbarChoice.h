#pragma once

#include <QString>

#include <functional>

// One option of a toolbar drop-down: its text, its symbol and what choosing it does. Two
// options are the same when they read and look the same, whatever they would do.
struct ToolbarChoice {
    QString id;
    QString title;
    QString symbol;
    std::function<void()> perform;

    friend bool operator==(const ToolbarChoice &left, const ToolbarChoice &right)
    {
        return left.id == right.id && left.title == right.title && left.symbol == right.symbol;
    }
};
