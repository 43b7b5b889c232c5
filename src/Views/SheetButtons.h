#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;

// The button row at the foot of a small sheet: "Cancel", then the button that goes on. Escape
// presses Cancel; Return presses the other, also once the sheet sits in its dialog, which would
// otherwise make the first button its default.
struct SheetButtons {
    QPushButton *cancel;
    QPushButton *confirm;
    QHBoxLayout *row;

    static SheetButtons make(const QString &confirmTitle);
};
