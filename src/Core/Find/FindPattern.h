#pragma once

#include "Core/Find/FindError.h"
#include "Core/Find/FindOptions.h"

#include <QString>
#include <QStringView>

#include <expected>
#include <memory>

#include <unicode/regex.h>

// The compiled regular expression of a query, made by the one rule every search follows:
// the query as typed when `useRegex` is on and escaped otherwise, wrapped in word boundaries
// for `wholeWord`, "^" and "$" matching at every line, and case-insensitive unless
// `matchCase`. An empty query compiles to a pattern that matches nothing.
//
// A pattern belongs to the thread that compiled it; a search on another thread compiles its
// own. Matching never changes it, so one pattern serves any number of searches in turn.
class FindPattern {
public:
    [[nodiscard]] static std::expected<FindPattern, FindError> compile(QStringView query, const FindOptions &options);

    // The expression text the query rule makes of `query` (empty for an empty query).
    static QString expressionText(QStringView query, const FindOptions &options);

    // True for the pattern of an empty query, which matches nothing.
    bool isEmpty() const { return !m_regex; }
    const icu::RegexPattern *regex() const { return m_regex.get(); }

    // The query when it is plain text to find as it stands (not an expression, no word
    // boundaries), else empty: a matcher may then look for it without the expression engine.
    const QString &plainText() const { return m_plainText; }
    bool matchesCase() const { return m_matchesCase; }

private:
    std::shared_ptr<const icu::RegexPattern> m_regex;
    QString m_plainText;
    bool m_matchesCase = false;
};
