#pragma once

#include <QString>
#include <QStringList>

// A modal question that wants a line of text back, such as the name of a new file. The first
// button goes on; the last one cancels.
struct TextPrompt {
    QString messageText;
    QString informativeText;
    // What the field holds when the prompt opens, and what it shows while empty.
    QString text;
    QString placeholder;
    QStringList buttons;

    friend bool operator==(const TextPrompt &, const TextPrompt &) = default;
};
