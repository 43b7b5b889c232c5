#pragma once

#include <QString>
#include <QStringList>

// A modal question or message of a window, as plain data so the model can ask it without
// knowing how it is drawn. The first button goes on; the last one, when there are several,
// cancels.
struct Alert {
    enum class Style {
        warning,
        informational,
    };

    Style style = Style::warning;
    QString messageText;
    QString informativeText;
    QStringList buttons{QStringLiteral("OK")};
    // The button Return chooses; the first unless a question should not go on by accident.
    int defaultButton = 0;

    friend bool operator==(const Alert &, const Alert &) = default;
};
