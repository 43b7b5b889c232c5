#pragma once

// How failures print the values tests compare most often, found by argument lookup: a range
// as (location, length), a string as its text.

#include "Platform/TextRange.h"

#include <QString>

#include <ostream>

inline void PrintTo(const TextRange &range, std::ostream *out)
{
    *out << "(" << range.location << ", " << range.length << ")";
}

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
