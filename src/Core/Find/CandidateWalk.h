#pragma once

#include "Core/Find/ExclusionGlobs.h"
#include "Core/Find/FileFilter.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// The files under one folder that find and replace in files may look at: every regular file
// that passes four gates in this order: its name and the names of the folders above it are
// not ones that are never searched, the exclusion patterns do not exclude it, it is at most
// `sizeLimit` bytes long, and it passes the file filter. Symbolic links are never followed,
// neither to files nor to folders; the root's own path is resolved first.
//
// The walk is depth-first, each folder's entries in the order of their names, and runs on
// the calling thread. It reports nothing: folders it cannot read are passed over.
class CandidateWalk {
public:
    static constexpr qint64 sizeLimit = 4'194'304;

    // `exclusionRoot` is the folder the exclusion patterns are relative to; none: `root`.
    CandidateWalk(const QString &root, QStringView fileFilter, const QStringList &excludedPaths,
                  const std::optional<QString> &exclusionRoot = std::nullopt);

    // Names never searched, files or folders, besides the folder tree's hidden names.
    static const QStringList &skippedNames();
    static bool isSkippedName(QStringView name);

    // Calls `visit` with each candidate's path, in walk order, until it returns false.
    void visit(const std::function<bool(const QString &path)> &visit) const;
    // The same without the size gate, for a reader that refuses a file over `sizeLimit` itself
    // (`CandidateFile::read`): it saves a status call for every file whose kind the folder's
    // listing tells.
    void visitUnmeasured(const std::function<bool(const QString &path)> &visit) const;
    QStringList candidateFiles() const;

    // The root as walked: its path with symbolic links resolved.
    const QString &root() const { return m_root; }

private:
    struct Visitor {
        const std::function<bool(const QString &)> &visit;
        bool measured;
    };
    void visitFrom(const std::function<bool(const QString &path)> &visit, bool measured) const;
    bool walk(int folder, const QString &path, const QString &relative, int depth, const Visitor &visitor) const;
    // The path the exclusion patterns see for an entry `relative` below the root.
    QString exclusionPath(const QString &relative, QStringView name) const;

    QString m_root;
    FileFilter m_filter;
    ExclusionGlobs m_exclusions;
    // The root's path below the exclusion root, with a trailing "/" ("" when they are one); none
    // when the root lies outside it, and entries are then matched by their names alone.
    std::optional<QString> m_rootBelowExclusionRoot;
};
