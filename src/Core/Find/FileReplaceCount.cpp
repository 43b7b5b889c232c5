/*
 * Runs one whole counting walk for each target and merges the results by canonical path, so
 * targets that overlap scan their shared files again but do not count them again.
 */
#include "Core/Find/FileReplaceCount.h"

#include "Core/Find/FileSearch.h"
#include "Core/Find/PathKey.h"

FileReplaceCount FileReplaceCount::of(const QList<FindInFilesJob::Target> &targets, const FileSearchQuery &query,
                                      const QString &fileFilter, const QStringList &exclusions)
{
    FileReplaceCount count;
    for (const FindInFilesJob::Target &target : targets) {
        const FindEngine::FileSearchScope scope{target.scanRoot, fileFilter, exclusions, target.exclusionRoot};
        for (const FindEngine::FileMatchCount &file : FindEngine::countMatches(scope, query, &count.tookTooLong)) {
            const QString key = PathKey::canonicalPath(file.path);
            if (count.canonicalPaths.contains(key))
                continue;
            count.canonicalPaths.insert(key);
            count.files.append(file.path);
            count.occurrences += file.matches;
        }
    }
    // Each walk appends its slow files directly, past the canonical check above, so overlapping
    // targets may list the same path twice.
    count.tookTooLong.removeDuplicates();
    return count;
}
