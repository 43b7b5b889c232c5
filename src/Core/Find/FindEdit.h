#pragma once

#include "Platform/TextRange.h"

#include <QString>

// One replacement in a text: the units of `range` give way to `text`.
struct FindEdit {
    TextRange range;
    QString text;

    friend bool operator==(const FindEdit &, const FindEdit &) = default;
};
