#pragma once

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

} // namespace SearchResultChecks
