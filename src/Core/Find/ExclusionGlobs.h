#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

// The exclusion patterns of a workspace ("files.exclude", "search.exclude"), matched against
// paths relative to a folder, "/" between the names. A pattern knows "**/" (any folders, none
// too), "**" (anything, across folders), "*" (anything within one name) and "?" (one character
// but "/"); every other character stands for itself, so there are no brace or bracket sets. A
// pattern is anchored at both ends: "*.log" excludes only the ".log" files directly in the
// folder, "**/*.log" those at any depth, and "dist/" only the folder "dist" at the top.
//
// Built once per walk or listing; matching changes nothing, so one set may serve many threads.
class ExclusionGlobs {
public:
    ExclusionGlobs() = default;
    // Patterns that do not compile are dropped; the others keep their order.
    explicit ExclusionGlobs(const QStringList &globs);

    // The regular expression of one glob, anchored at both ends: "**/*.log" gives
    // "^(?:.*/)?[^/]*\.log$". Backslashes count as "/", and a leading "./" is dropped.
    static QString globRegex(QStringView glob);

    bool isEmpty() const { return m_patterns.isEmpty(); }

    // Whether `relativePath` is excluded; a folder is tried also with a "/" after its path, so
    // that a pattern ending in "/" names folders only.
    bool excludes(QStringView relativePath, bool isDirectory) const;

private:
    bool matchesAny(QStringView candidate) const;

    QList<QRegularExpression> m_patterns;
};
