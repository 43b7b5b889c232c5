#pragma once

#include <QString>
#include <QtGlobal>

// The text after replacing every match in it, and how many matches were replaced.
struct FindReplacement {
    QString text;
    qsizetype count = 0;

    friend bool operator==(const FindReplacement &, const FindReplacement &) = default;
};
