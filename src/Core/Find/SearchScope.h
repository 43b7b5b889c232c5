#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Where a find looks: the active document, or the files under the window's folders. The raw
// value is the label the scope pickers show, and it is what the scope is compared and kept by.
enum class SearchScope {
    currentFile,
    inFiles,
};

namespace SearchScopes {

// Every scope, in the order pickers list them.
QList<SearchScope> allCases();
// "This File" or "In Files".
QString rawValue(SearchScope scope);
// The scope whose raw value is exactly `rawValue`; none for anything else, other letter case too.
std::optional<SearchScope> fromRawValue(QStringView rawValue);

} // namespace SearchScopes
