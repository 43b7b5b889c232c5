#pragma once

#include <QString>
#include <QtGlobal>

// The state of a tick box that stands for some results: all of them ticked, none, or some.
enum class SearchResultCheck {
    on,
    off,
    mixed,
};

namespace SearchResultChecks {

// For `ticked` of `total` results.
constexpr SearchResultCheck of(qsizetype ticked, qsizetype total)
{
    if (ticked <= 0)
        return SearchResultCheck::off;
    return ticked < total ? SearchResultCheck::mixed : SearchResultCheck::on;
}

// A click ticks everything the box stands for unless all of it is ticked already.
constexpr bool ticksOnClick(SearchResultCheck check)
{
    return check != SearchResultCheck::on;
}

// What assistive tools say of the box: "ticked", "not ticked" or "partly ticked".
inline QString accessibleValue(SearchResultCheck check)
{
    switch (check) {
    case SearchResultCheck::on:
        return QStringLiteral("ticked");
    case SearchResultCheck::mixed:
        return QStringLiteral("partly ticked");
    case SearchResultCheck::off:
        break;
    }
    return QStringLiteral("not ticked");
}

} // namespace SearchResultChecks
