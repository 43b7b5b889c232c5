#pragma once

#include "Core/Find/FileSearchHit.h"
#include "Core/Find/FileSearchQuery.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// One find-in-files run over the window's folders, away from the main thread: each folder in
// turn, at most `maxResults` results in all, a result found twice (folders inside each other)
// kept once, and the results handed over in batches at most every `handOverInterval`, with
// one last batch at the end. It touches nothing of the window: what it finds leaves through
// `HandOver`, whose caller must carry it to the main thread itself.
class FindInFilesJob {
public:
    // A folder to walk, and the folder its exclusion patterns are relative to.
    struct Target {
        QString scanRoot;
        QString exclusionRoot;
        friend bool operator==(const Target &, const Target &) = default;
    };

    static constexpr qsizetype maxResults = 5000;
    static constexpr std::chrono::milliseconds handOverInterval{150};

    // Called on the job's thread with the results since the last call and the number of files
    // searched so far.
    using HandOver = std::function<void(const QList<FileSearchHit> &batch, qint64 filesSearched)>;

    FindInFilesJob(QList<Target> targets, FileSearchQuery query, QString fileFilter, QStringList exclusions);

    // Searches every target on the calling thread until done or cancelled; returns the number
    // of files searched, a file in two targets counted twice.
    qint64 run(const std::function<bool()> &isCancelled, const HandOver &handOver);

    // The identity of a result: canonical path, location and length.
    static QString key(const QString &canonicalPath, const FileSearchHit &hit);

private:
    void handOverIfDue(const HandOver &handOver, bool force);

    QList<Target> m_targets;
    FileSearchQuery m_query;
    QString m_fileFilter;
    QStringList m_exclusions;

    qsizetype m_collected = 0;
    QSet<QString> m_seen;
    QList<FileSearchHit> m_pending;
    std::chrono::steady_clock::time_point m_lastHandOver{};
    bool m_handedOver = false;
    qint64 m_filesSearched = 0;
};
