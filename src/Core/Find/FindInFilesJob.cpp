/*
 * Searches the targets one after another and gathers their hits into one stream of batches without
 * duplicates. The callback given to `searchFiles` runs after each file: it updates the file count,
 * keeps hits whose key is new and then offers the pending ones for handing over. The counts and
 * the seen keys are never reset, so an object serves a single run.
 */
#include "Core/Find/FindInFilesJob.h"

#include "Core/Find/FileSearch.h"
#include "Core/Find/PathKey.h"

FindInFilesJob::FindInFilesJob(QList<Target> targets, FileSearchQuery query, QString fileFilter, QStringList exclusions)
    : m_targets(std::move(targets)),
      m_query(std::move(query)),
      m_fileFilter(std::move(fileFilter)),
      m_exclusions(std::move(exclusions))
{
}

QString FindInFilesJob::key(const QString &canonicalPath, const FileSearchHit &hit)
{
    // The separators keep the numbers apart: location 1 with length 23 must not equal location 12
    // with length 3.
    return canonicalPath + QLatin1Char(':') + QString::number(hit.range.location) + QLatin1Char(':')
        + QString::number(hit.range.length);
}

void FindInFilesJob::handOverIfDue(const HandOver &handOver, bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // The first call passes at once, whatever the clock says; after that a batch waits until more
    // than the interval has gone by, unless forced.
    if (!force && m_handedOver && now - m_lastHandOver <= handOverInterval)
        return;
    m_lastHandOver = now;
    m_handedOver = true;
    handOver(std::exchange(m_pending, {}), m_filesSearched);
}

qint64 FindInFilesJob::run(const std::function<bool()> &isCancelled, const HandOver &handOver)
{
    for (const Target &target : std::as_const(m_targets)) {
        if (m_collected >= maxResults || isCancelled())
            break;
        // `searchFiles` counts from the start for each target: after 40 files in the first, the
        // third file of the second is number 43.
        const qint64 base = m_filesSearched;
        // Hits of one file come together: its canonical path is worked out once.
        QString lastPath;
        QString lastCanonical;
        const FindEngine::FileSearchScope scope{target.scanRoot, m_fileFilter, m_exclusions, target.exclusionRoot};
        FindEngine::searchFiles(scope, m_query, maxResults - m_collected, isCancelled,
                                [&](qint64 searched, const QList<FileSearchHit> &hits) {
                                    m_filesSearched = base + searched;
                                    for (const FileSearchHit &hit : hits) {
                                        if (hit.path != lastPath) {
                                            lastPath = hit.path;
                                            lastCanonical = PathKey::canonicalPath(hit.path);
                                        }
                                        if (m_collected >= maxResults)
                                            break;
                                        if (!m_seen.contains(key(lastCanonical, hit))) {
                                            m_seen.insert(key(lastCanonical, hit));
                                            m_pending.append(hit);
                                            ++m_collected;
                                        }
                                    }
                                    // Reached for files without hits too, so the count moves on
                                    // while nothing is found.
                                    handOverIfDue(handOver, false);
                                });
    }
    // Forced even when nothing is pending or the run was cancelled, so the caller gets the
    // remaining hits and the final count.
    handOverIfDue(handOver, true);
    return m_filesSearched;
}
