/*
 * Maps scopes to labels and back. `rawValue` is the only table: `fromRawValue` tries each scope of
 * `allCases` against it, so a new scope must be added to both.
 */
#include "Core/Find/SearchScope.h"

namespace SearchScopes {

QList<SearchScope> allCases()
{
    return {SearchScope::currentFile, SearchScope::inFiles};
}

QString rawValue(SearchScope scope)
{
    switch (scope) {
    case SearchScope::currentFile:
        return QStringLiteral("This File");
    case SearchScope::inFiles:
        return QStringLiteral("In Files");
    }
    return {};
}

std::optional<SearchScope> fromRawValue(QStringView rawValue)
{
    for (const SearchScope scope : allCases())
        if (rawValue == SearchScopes::rawValue(scope))
            return scope;
    return std::nullopt;
}

} // namespace SearchScopes
