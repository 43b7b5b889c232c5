#include "Core/Workspace/Workspace.h"

#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Find/BufferFind.h"
#include "Core/Find/FileReplacement.h"
#include "Core/Find/FileSearch.h"
#include "Core/Find/FindState.h"
#include "Core/Find/PathKey.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/WindowChrome.h"
#include "Platform/MainThread.h"
#include "Platform/FilePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace {

QString plural(qsizetype count, const QString &word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

QString hitsSoFar(qsizetype hits)
{
    return QString::number(hits) + (hits == 1 ? QStringLiteral(" hit") : QStringLiteral(" hits"));
}

// "N file(s):" and at most eight names, one a line.
QString namedFiles(const QString &lead, const QStringList &names)
{
    return lead + QString::number(names.size()) + QStringLiteral(" file(s)") + QStringLiteral(":\n")
        + names.first(std::min<qsizetype>(names.size(), 8)).join(QLatin1Char('\n'));
}

// The paragraph of a confirmation that names the files left alone for their unsaved changes.
QString unsavedNotice(qsizetype skipped)
{
    if (skipped == 0)
        return {};
    return QStringLiteral("\n\n") + QString::number(skipped)
        + (skipped == 1 ? QStringLiteral(" file is") : QStringLiteral(" files are"))
        + QStringLiteral(" open with unsaved changes and will be skipped.");
}

// How many of `paths` are in `among`.
qsizetype countIn(const QSet<QString> &paths, const QSet<QString> &among)
{
    return std::count_if(paths.cbegin(), paths.cend(), [&among](const QString &path) { return among.contains(path); });
}

} // namespace

void Workspace::showFind(bool replace, SearchScope scope)
{
    FindState &find = *m_find;
    find.setScope(scope);
    find.setShowsReplace(replace);
    find.setVisible(true);
    if (EditorDocument *document = activeDocument()) {
        const DocumentSession *session = document->session(m_activeGroupID);
        if (session && BufferFind::seedsQuery(session->selectedRange())) {
            if (const auto selected = document->textStorage().substring(session->selectedRange()))
                find.setQuery(*selected);
        }
    }
    find.setFocusRequests(find.focusRequests() + 1);
}

void Workspace::showResultsPanel()
{
    setSidebarPanel(SidebarPanel::results());
    m_chrome->setShowSidebar(true);
    m_chrome->persist();
}

void Workspace::showFindInFiles(const std::optional<QUrl> &root)
{
    std::optional<QUrl> limit;
    if (root && QFileInfo(FilePaths::localPath(*root)).isDir())
        limit = root;
    setFindInFilesRootOverride(limit);
    showFind(false, SearchScope::inFiles);
    if (!folderRoot())
        openFolderPanel();
    if (!AppSettings::shared().useFindDialog())
        showResultsPanel();
}

QList<FindInFilesJob::Target> Workspace::findInFilesTargets() const
{
    QList<FindInFilesJob::Target> targets;
    if (!m_findInFilesRootOverride) {
        for (const WorkspaceFolder &folder : m_workspaceFolders)
            targets.append({FilePaths::localPath(folder.url), FilePaths::localPath(folder.url)});
        return targets;
    }
    const QString limit = FilePaths::localPath(*m_findInFilesRootOverride);
    const QString canonicalLimit = PathKey::canonicalPath(limit);
    QString exclusionRoot = limit;
    qsizetype longest = -1;
    for (const WorkspaceFolder &folder : m_workspaceFolders) {
        const QString path = FilePaths::localPath(folder.url);
        const QString canonical = PathKey::canonicalPath(path);
        const bool holds = canonicalLimit == canonical || canonicalLimit.startsWith(canonical + QLatin1Char('/'))
            || canonical == QLatin1String("/");
        if (holds && path.size() > longest) {
            longest = path.size();
            exclusionRoot = path;
        }
    }
    targets.append({limit, exclusionRoot});
    return targets;
}

QStringList Workspace::findInFilesExclusions() const
{
    QStringList patterns = workspaceFileExclusions + workspaceSearchExclusions;
    patterns.removeDuplicates();
    return patterns;
}

void Workspace::findInFiles()
{
    if (m_workspaceFolders.isEmpty()) {
        openFolderPanel();
        return;
    }
    if (m_find->query().isEmpty())
        return;
    setSearching(true);
    setSearchHits({});
    ++searchGeneration;
    showResultsPanel();
    m_find->setStatus(QStringLiteral("Searching…"));
    searchHitsQuery = FileSearchQuery{m_find->query(), m_find->options()};
    startFindInFilesJob(FindInFilesJob(findInFilesTargets(), *searchHitsQuery, m_find->fileFilter(),
                                       findInFilesExclusions()));
}

void Workspace::startFindInFilesJob(FindInFilesJob job)
{
    const SearchCancellation::Flag cancelled = m_findInFilesCancellation.renew();
    const qint64 generation = searchGeneration;
    const QPointer<Workspace> self(this);
    // The job reads nothing of the window but its flag; every step that reaches the window runs
    // on the main thread and first checks that the run is still the window's own.
    const auto current = [self, generation]() -> Workspace * {
        return self && self->searchGeneration == generation ? self.data() : nullptr;
    };
    QThreadPool::globalInstance()->start([job = std::move(job), cancelled, current]() mutable {
        const qint64 files = job.run([&cancelled] { return cancelled->load(std::memory_order_relaxed); },
                                     [&current](const QList<FileSearchHit> &batch, qint64 searched) {
                                         MainThread::post([current, batch, searched] {
                                             if (Workspace *workspace = current())
                                                 workspace->appendSearchResults(batch, searched);
                                         });
                                     });
        MainThread::post([current, files] {
            if (Workspace *workspace = current())
                workspace->finishFindInFiles(files);
        });
    });
}

void Workspace::appendSearchResults(const QList<FileSearchHit> &batch, qint64 filesSearched)
{
    if (!batch.isEmpty())
        setSearchHits(m_searchHits + batch);
    m_find->setStatus(QStringLiteral("Searching… ") + QString::number(filesSearched) + QStringLiteral(" files"));
}

void Workspace::finishFindInFiles(qint64 filesSearched)
{
    setSearching(false);
    m_find->setStatus(hitsSoFar(m_searchHits.size()) + QStringLiteral(" in ") + QString::number(filesSearched)
                      + QStringLiteral(" files"));
}

void Workspace::stopFindInFiles()
{
    if (!m_isSearching)
        return;
    ++searchGeneration;
    m_findInFilesCancellation.cancel();
    setSearching(false);
    m_find->setStatus(QStringLiteral("Stopped — ") + hitsSoFar(m_searchHits.size()) + QStringLiteral(" so far"));
}

QSet<QString> Workspace::dirtyOpenPaths() const
{
    QSet<QString> paths;
    for (const EditorDocument *document : m_documents) {
        if (document->url() && document->isDirty())
            paths.insert(PathKey::canonicalPath(*document->url()));
    }
    return paths;
}

void Workspace::reloadCleanDocuments(const QSet<QString> &paths)
{
    for (EditorDocument *document : std::as_const(m_documents)) {
        if (document->url() && !document->isDirty() && paths.contains(PathKey::canonicalPath(*document->url())))
            (void)reload(*document);
    }
}

void Workspace::reportLeftAlone(const FileReplacementReport &report, const QStringList &tookTooLong)
{
    QStringList messages;
    if (!report.staleFiles.isEmpty())
        messages.append(QString::number(report.staleFiles.size())
                        + QStringLiteral(" file(s) changed since the search and were left alone — search again to "
                                         "replace in them:\n")
                        + report.staleFiles.first(std::min<qsizetype>(report.staleFiles.size(), 8)).join(QLatin1Char('\n')));
    const QStringList slow = tookTooLong + report.slowFiles;
    if (!slow.isEmpty())
        messages.append(QString::number(slow.size())
                        + QStringLiteral(" file(s) took too long to search and were left alone:\n")
                        + slow.first(std::min<qsizetype>(slow.size(), 8)).join(QLatin1Char('\n')));
    if (!report.failedFiles.isEmpty())
        messages.append(namedFiles(QStringLiteral("Could not write "), report.failedFiles));
    if (!messages.isEmpty())
        presentError(messages.join(QStringLiteral("\n\n")));
}

void Workspace::replaceInFiles()
{
    if (m_workspaceFolders.isEmpty()) {
        openFolderPanel();
        return;
    }
    if (m_find->query().isEmpty())
        return;
    const FileSearchQuery query{m_find->query(), m_find->options()};
    // Counting: every file that holds a match, each once however many targets hold it.
    QStringList files;
    QSet<QString> counted;
    QStringList tookTooLong;
    qsizetype occurrences = 0;
    for (const FindInFilesJob::Target &target : findInFilesTargets()) {
        const FindEngine::FileSearchScope scope{target.scanRoot, m_find->fileFilter(), findInFilesExclusions(),
                                                target.exclusionRoot};
        for (const FindEngine::FileMatchCount &count : FindEngine::countMatches(scope, query, &tookTooLong)) {
            const QString key = PathKey::canonicalPath(count.path);
            if (counted.contains(key))
                continue;
            counted.insert(key);
            files.append(count.path);
            occurrences += count.matches;
        }
    }
    tookTooLong.removeDuplicates();
    if (files.isEmpty()) {
        m_find->setStatus(QStringLiteral("No matches in files"));
        reportLeftAlone({}, tookTooLong);
        return;
    }
    QSet<QString> dirty = dirtyOpenPaths();
    const qsizetype skipped = countIn(counted, dirty);

    QString detail = QStringLiteral("“") + query.pattern + QStringLiteral("” will be replaced with “")
        + m_find->replacement() + QStringLiteral("” under ")
        + findInFilesScopeDescription().value_or(QStringLiteral("the open workspace"))
        + QStringLiteral(". This writes to disk and cannot be undone.");
    detail += unsavedNotice(skipped);
    const qsizetype unticked = m_searchHits.size() - checkedSearchHits().size();
    if (unticked > 0)
        detail += QStringLiteral("\n\nThis includes the ") + plural(unticked, QStringLiteral("result"))
            + QStringLiteral(" you unticked. Use Replace Selected to leave ")
            + (unticked == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" alone.");
    const QString message = QStringLiteral("Replace ") + plural(occurrences, QStringLiteral("occurrence"))
        + QStringLiteral(" in ") + plural(files.size(), QStringLiteral("file")) + QStringLiteral("?");
    if (ask(Alert{Alert::Style::warning, message, detail, {QStringLiteral("Replace"), QStringLiteral("Cancel")}}) != 0)
        return;

    // Documents may have gained unsaved changes while the question was open.
    dirty = dirtyOpenPaths();
    const FileReplacementReport report = FindEngine::replaceInFiles(files, query, m_find->replacement(), dirty);
    reloadCleanDocuments(report.rewrittenPaths);
    setSearchHits({});
    m_find->setStatus(QStringLiteral("Replaced ") + QString::number(report.replacements) + QStringLiteral(" in ")
                      + plural(report.filesChanged, QStringLiteral("file")));
    reportLeftAlone(report, tookTooLong);
    folderRefreshToken = QUuid::createUuid();
    emit folderRefreshTokenChanged();
}

void Workspace::setSearchHits(const QList<FileSearchHit> &hits, bool checked)
{
    QSet<QUuid> unchecked = m_uncheckedSearchHits;
    for (const FileSearchHit &hit : hits) {
        if (checked)
            unchecked.remove(hit.id);
        else
            unchecked.insert(hit.id);
    }
    setUncheckedSearchHits(unchecked);
}

QList<FileSearchHit> Workspace::checkedSearchHits() const
{
    QList<FileSearchHit> checked;
    for (const FileSearchHit &hit : m_searchHits) {
        if (!m_uncheckedSearchHits.contains(hit.id))
            checked.append(hit);
    }
    return checked;
}

bool Workspace::canReplaceSelectedInFiles() const
{
    if (m_isSearching || !searchHitsQuery)
        return false;
    return std::any_of(m_searchHits.cbegin(), m_searchHits.cend(),
                       [this](const FileSearchHit &hit) { return !m_uncheckedSearchHits.contains(hit.id); });
}

void Workspace::replaceSelectedInFiles()
{
    if (!canReplaceSelectedInFiles() || !searchHitsQuery)
        return;
    const QList<FileSearchHit> ticked = checkedSearchHits();
    QSet<QString> paths;
    for (const FileSearchHit &hit : ticked)
        paths.insert(PathKey::canonicalPath(hit.path));
    const QSet<QString> dirty = dirtyOpenPaths();
    const qsizetype skipped = countIn(paths, dirty);
    const FileSearchQuery &query = *searchHitsQuery;
    QString detail = QStringLiteral("“") + query.pattern + QStringLiteral("” will be replaced with “")
        + m_find->replacement() + QStringLiteral("” at the ticked results only. This writes to disk and cannot be undone.");
    if (m_find->query() != query.pattern || m_find->options() != query.options)
        detail += QStringLiteral("\n\nThese results are from the search for “") + query.pattern
            + QStringLiteral("”, not what is in the search box now.");
    detail += unsavedNotice(skipped);
    const QString message = QStringLiteral("Replace ") + plural(ticked.size(), QStringLiteral("selected occurrence"))
        + QStringLiteral(" in ") + plural(paths.size(), QStringLiteral("file")) + QStringLiteral("?");
    if (ask(Alert{Alert::Style::warning, message, detail, {QStringLiteral("Replace"), QStringLiteral("Cancel")}}) != 0)
        return;
    reportLeftAlone(performSelectedReplacement());
}

FileReplacementReport Workspace::performSelectedReplacement()
{
    if (!searchHitsQuery)
        return {};
    QSet<QUuid> chosen;
    for (const FileSearchHit &hit : checkedSearchHits())
        chosen.insert(hit.id);
    const SelectiveReplacement result
        = FindEngine::replace(m_searchHits, chosen, *searchHitsQuery, m_find->replacement(), dirtyOpenPaths());
    reloadCleanDocuments(result.report.rewrittenPaths);
    setSearchHits(result.remainingHits);
    m_find->setStatus(QStringLiteral("Replaced ") + QString::number(result.report.replacements) + QStringLiteral(" in ")
                      + plural(result.report.filesChanged, QStringLiteral("file")));
    folderRefreshToken = QUuid::createUuid();
    emit folderRefreshTokenChanged();
    return result.report;
}

EditorDocument *Workspace::open(const FileSearchHit &hit)
{
    EditorDocument *document = open(QUrl::fromLocalFile(hit.path));
    if (!document)
        return nullptr;
    // The editor's text has one "\n" where the file may have "\r\n": the editor's range is the one.
    const TextRange range = hit.editorRange;
    document->whenLoaded([self = QPointer<Workspace>(this), range] {
        MainThread::post([self, range] {
            if (!self)
                return;
            if (EditorDocument *active = self->activeDocument())
                if (DocumentSession *session = active->session(self->m_activeGroupID))
                    session->select(range);
        });
    });
    return document;
}
