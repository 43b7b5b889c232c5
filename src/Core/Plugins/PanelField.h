#pragma once

#include <QString>

// A "field" block: a text field with a submit control.
struct PanelField {
    QString id;
    QString label;
    QString placeholder;
    // The text it starts with.
    QString value;
    bool isMultiline = false;
    QString submitTitle = QStringLiteral("Submit");
    bool isEnabled = true;

    friend bool operator==(const PanelField &, const PanelField &) = default;
};
