#pragma once

#include <QList>
#include <QRegularExpression>
#include <QStringList>

// The "files.exclude" globs of a workspace, compiled once for the whole listing rather than for
// every item. A glob that does not compile excludes nothing; the others still apply.
class FolderTreeExclusions {
public:
    FolderTreeExclusions() = default;
    explicit FolderTreeExclusions(const QStringList &globs);

    const QStringList &globs() const { return m_globs; }
    bool isEmpty() const { return m_expressions.isEmpty(); }

    // Whether the path relative to its root is excluded; a folder is also tried with a
    // trailing "/", so that a glob ending in "/" hides folders only.
    bool excludes(QString relativePath, bool isFolder) const;

private:
    QStringList m_globs;
    QList<QRegularExpression> m_expressions;
};
