#pragma once

#include "Core/Find/FileReplacementReport.h"
#include "Core/Find/FileSearchHit.h"
#include "Core/Find/FileSearchQuery.h"
#include "Core/Find/FindInFilesJob.h"
#include "Core/Find/SearchCancellation.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class AlertPresenter;
class FindState;
struct FileReplaceCount;

// A window's find in files: where it searches, the running search, its results and which of
// them are unticked, and replacing in files on disk. The query, switches, file filter,
// replacement and status line are the window's `FindState`, shared with its other find
// interfaces. What only the window can do (ask for a folder, show the results panel, open a
// result, reload its documents) it asks for with a signal. Main thread only.
//
// Each property announces a change with its own signal, then `changed()`.
class FindInFilesModel : public QObject {
    Q_OBJECT

public:
    // What the window's folders give the search: the roots, the window's folders in words and
    // the patterns of "files.exclude" and "search.exclude".
    struct Folders {
        QList<QUrl> roots;
        std::optional<QString> description;
        QStringList exclusions;
    };
    // The canonical paths of the window's open files with unsaved changes, which are never
    // rewritten; asked again after every question, since the user may edit meanwhile.
    using UnsavedPaths = std::function<QSet<QString>()>;

    FindInFilesModel(FindState &find, AlertPresenter &alerts, UnsavedPaths unsavedPaths, QObject *parent = nullptr);

    FindState &findState() const { return m_find; }

    // The window keeps these up to date with its folders.
    void setFolders(Folders folders) { m_folders = std::move(folders); }
    bool hasFolders() const { return !m_folders.roots.isEmpty(); }

    // A folder the search is limited to, in place of the window's folders.
    const std::optional<QUrl> &rootOverride() const { return m_rootOverride; }
    void setRootOverride(const std::optional<QUrl> &folder);
    // What find in files will search, in words and as paths.
    std::optional<QString> scopeDescription() const;
    QStringList scopePaths() const;
    // The targets a search walks: the limit alone (patterns relative to the window folder that
    // holds it), else every folder of the window.
    QList<FindInFilesJob::Target> targets() const;

    const QList<FileSearchHit> &hits() const { return m_hits; }
    // An empty list also forgets which results were unticked.
    void setHits(const QList<FileSearchHit> &hits);
    // Ticks (`checked`) or unticks the given results, in one change.
    void setHits(const QList<FileSearchHit> &hits, bool checked);
    const QSet<QUuid> &uncheckedHits() const { return m_uncheckedHits; }
    void setUncheckedHits(const QSet<QUuid> &unchecked);
    QList<FileSearchHit> checkedHits() const;
    // What the results were found for.
    const std::optional<FileSearchQuery> &query() const { return m_query; }
    bool isSearching() const { return m_isSearching; }
    void setSearching(bool searching);

    // Starts a search of the window's folders (or the limit) for the find query, in the
    // background; results reach `hits` in batches and the status tells the progress. Without
    // folders it asks for one instead; an empty query does nothing.
    void search();
    // Stops the running search, keeping the results it found.
    void stop();
    // Counts the matches, asks, and replaces every match on disk in the files counted, but for
    // those open with unsaved changes. Counting and rewriting run away from the main thread, and
    // the status tells when it is done; a search started while it counts drops the count, and
    // a replace asked for while one rewrites is ignored.
    void replaceInFiles();
    bool isReplacing() const { return m_isReplacing; }
    // No search running, a query recorded and at least one result ticked.
    bool canReplaceSelected() const;
    // Asks, then replaces only the ticked results on disk, and reports what it left alone.
    void replaceSelected();
    // The same without asking.
    FileReplacementReport performSelectedReplacement();
    // Asks the window to open the result's file and select the match.
    void open(const FileSearchHit &hit) { emit openRequested(hit); }

signals:
    void hitsChanged();
    void uncheckedHitsChanged();
    void isSearchingChanged();
    void rootOverrideChanged();
    // After the change of any property.
    void changed();

    // The window has no folder to search: it should ask for one.
    void folderNeeded();
    void resultsPanelRequested();
    void openRequested(const FileSearchHit &hit);
    // Files at these canonical paths were rewritten: their clean documents read them again.
    void filesRewritten(const QSet<QString> &paths);
    // A replace wrote to the window's folders.
    void folderContentsChanged();

private:
    template <typename T>
    void publish(T &field, const T &value, void (FindInFilesModel::*signal)());
    void startJob(FindInFilesJob job);
    // The main thread's side of a run: a batch of results, and the end.
    void appendResults(const QList<FileSearchHit> &batch, qint64 filesSearched);
    void finish(qint64 filesSearched);
    void reportLeftAlone(const FileReplacementReport &report, const QStringList &tookTooLong = {});
    // The main thread's side of replacing in files: the count is in, then the files are written.
    void confirmReplacing(const FileSearchQuery &query, const FileReplaceCount &count);
    void finishReplacing(const FileReplacementReport &report, const QStringList &tookTooLong, qint64 generation);

    FindState &m_find;
    AlertPresenter &m_alerts;
    UnsavedPaths m_unsavedPaths;
    Folders m_folders;
    std::optional<QUrl> m_rootOverride;
    QList<FileSearchHit> m_hits;
    QSet<QUuid> m_uncheckedHits;
    std::optional<FileSearchQuery> m_query;
    bool m_isSearching = false;
    // The number of the current run; results of older runs are dropped.
    qint64 m_generation = 0;
    SearchCancellation m_cancellation;
    bool m_isReplacing = false;
};
