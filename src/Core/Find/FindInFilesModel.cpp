/*
 * Searches folders and replaces in files on pool threads, and brings results back to the main
 * thread, where the model's state changes. A search runs from search() through startJob() to
 * appendResults() for its batches and finish() at the end. A replace in files counts first, asks
 * in confirmReplacing(), rewrites, and ends in finishReplacing(). m_generation links these steps:
 * a run captures its number, and a posted batch, end or count whose number is no longer current
 * does nothing. Replacing the ticked results takes another path: it works from the recorded query
 * and hits, on the calling thread.
 */
#include "Core/Find/FindInFilesModel.h"

#include "Core/Find/FileReplaceCount.h"
#include "Core/Find/FileReplacement.h"
#include "Core/Find/FileSearch.h"
#include "Core/Find/FindEngine.h"
#include "Core/Find/FindState.h"
#include "Core/Find/PathKey.h"
#include "Core/Window/Alert.h"
#include "Core/Window/AlertPresenter.h"
#include "Platform/FilePaths.h"
#include "Platform/MainThread.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

// Adds "s" for every count but 1, so 0 gives "0 files"; only words with a regular plural fit.
QString countedWord(qsizetype count, const QString &word)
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
    // QList::first(n) needs n within the list, hence the smaller of size and 8: twelve names give
    // the count 12 and the first eight lines.
    return lead + QString::number(names.size()) + QStringLiteral(" file(s)") + QStringLiteral(":\n")
        + names.first(std::min<qsizetype>(names.size(), 8)).join(QLatin1Char('\n'));
}

// The paragraph of a confirmation that names the files left alone for their unsaved changes.
QString unsavedNotice(qsizetype skipped)
{
    // An empty result lets callers append the notice without a test of their own.
    if (skipped == 0)
        return {};
    return QStringLiteral("\n\n") + QString::number(skipped)
        + (skipped == 1 ? QStringLiteral(" file is") : QStringLiteral(" files are"))
        + QStringLiteral(" open with unsaved changes and will be skipped.");
}

// How many of `paths` are in `among`.
qsizetype countIn(const QSet<QString> &paths, const QSet<QString> &among)
{
    // Only members of `paths` are counted: {a, b} among {b, c} gives 1.
    return std::count_if(paths.cbegin(), paths.cend(), [&among](const QString &path) { return among.contains(path); });
}

// Whether `alert`'s first button, "Replace", was chosen.
bool confirmsReplacing(AlertPresenter &alerts, const QString &message, const QString &detail)
{
    // The result is compared with the button's position in this list, so "Replace" has to stay
    // first.
    return alerts.present(Alert{Alert::Style::warning, message, detail, {QStringLiteral("Replace"), QStringLiteral("Cancel")}}) == 0;
}

// With HALVENOR_FIND_LOG=/path/file, a search appends "find-start <epoch ms> <regex 0|1>
// <query>" when it starts, "find-searched <epoch ms>" when its worker is done, and "find-done <epoch ms>
// <results> <files>" once its last results are in the model and the events they caused have
// run, for bench/find-in-files to time a search from outside.
void logFindProbe(const QString &line)
{
    // Read once, at the first call from whichever thread comes first; C++ makes that
    // initialisation thread-safe, which matters as both the pool and the main thread log.
    static const QString path = qEnvironmentVariable("HALVENOR_FIND_LOG");
    if (path.isEmpty())
        return;
    // Opened and closed again for each line, so a process watching the file sees a line as soon as
    // it is logged.
    QFile log(path);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        log.write((line + QLatin1Char('\n')).toUtf8());
}

QString epochMs()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

FindInFilesModel::FindInFilesModel(FindState &find, AlertPresenter &alerts, UnsavedPaths unsavedPaths, QObject *parent)
    : QObject(parent), m_find(find), m_alerts(alerts), m_unsavedPaths(std::move(unsavedPaths))
{
}

// The field is assigned before the signals go out, so slots read the new value. There is no
// comparison with the old one: setting an equal value still emits both signals.
template <typename T>
void FindInFilesModel::publish(T &field, const T &value, void (FindInFilesModel::*signal)())
{
    field = value;
    emit(this->*signal)();
    emit changed();
}

void FindInFilesModel::setRootOverride(const std::optional<QUrl> &folder) { publish(m_rootOverride, folder, &FindInFilesModel::rootOverrideChanged); }
void FindInFilesModel::setUncheckedHits(const QSet<QUuid> &unchecked) { publish(m_uncheckedHits, unchecked, &FindInFilesModel::uncheckedHitsChanged); }
void FindInFilesModel::setSearching(bool searching) { publish(m_isSearching, searching, &FindInFilesModel::isSearchingChanged); }

void FindInFilesModel::setHits(const QList<FileSearchHit> &hits)
{
    // A list that isn't empty leaves m_uncheckedHits as it is, so a hit that stays under the same
    // id stays unticked.
    publish(m_hits, hits, &FindInFilesModel::hitsChanged);
    // Runs after hitsChanged(), so a slot of that signal still sees the old unticked ids;
    // uncheckedHitsChanged() follows.
    if (hits.isEmpty())
        setUncheckedHits({});
}

void FindInFilesModel::setHits(const QList<FileSearchHit> &hits, bool checked)
{
    // Edits a copy and publishes it once: unticking 500 hits emits one pair of signals, not 500.
    QSet<QUuid> unchecked = m_uncheckedHits;
    for (const FileSearchHit &hit : hits) {
        if (checked)
            unchecked.remove(hit.id);
        else
            unchecked.insert(hit.id);
    }
    setUncheckedHits(unchecked);
}

// Only unticked ids are stored, so newly appended hits count as ticked. The order of m_hits is
// kept.
QList<FileSearchHit> FindInFilesModel::checkedHits() const
{
    QList<FileSearchHit> checked;
    for (const FileSearchHit &hit : m_hits) {
        if (!m_uncheckedHits.contains(hit.id))
            checked.append(hit);
    }
    return checked;
}

std::optional<QString> FindInFilesModel::scopeDescription() const
{
    if (m_rootOverride)
        return FilePaths::localPath(*m_rootOverride);
    return m_folders.description;
}

QStringList FindInFilesModel::scopePaths() const
{
    if (m_rootOverride)
        return {FilePaths::localPath(*m_rootOverride)};
    QStringList paths;
    for (const QUrl &root : m_folders.roots)
        paths << FilePaths::localPath(root);
    return paths;
}

// Pairs each path to walk with the folder that exclusion patterns are relative to. Without a
// limit, both are the window folder itself.
QList<FindInFilesJob::Target> FindInFilesModel::targets() const
{
    QList<FindInFilesJob::Target> targets;
    if (!m_rootOverride) {
        for (const QUrl &root : m_folders.roots)
            targets.append({FilePaths::localPath(root), FilePaths::localPath(root)});
        return targets;
    }
    const QString limit = FilePaths::localPath(*m_rootOverride);
    // Containment is tested on canonical paths, so a limit reached through a symbolic link still
    // finds its folder; the targets keep the paths as they were given.
    const QString canonicalLimit = PathKey::canonicalPath(limit);
    // Stays the limit itself when no window folder holds it.
    QString exclusionRoot = limit;
    qsizetype longest = -1;
    for (const QUrl &root : m_folders.roots) {
        const QString path = FilePaths::localPath(root);
        const QString canonical = PathKey::canonicalPath(path);
        // The added slash keeps "/w/app" from holding "/w/app2". The root needs its own case,
        // since "/" plus a slash is "//", which no canonical path starts with.
        const bool holds = canonicalLimit == canonical || canonicalLimit.startsWith(canonical + QLatin1Char('/'))
            || canonical == QLatin1String("/");
        // With nested folders the innermost wins: for the limit "/w/app/src", "/w" (2 characters)
        // is taken first and then replaced by "/w/app" (6).
        if (holds && path.size() > longest) {
            longest = path.size();
            exclusionRoot = path;
        }
    }
    targets.append({limit, exclusionRoot});
    return targets;
}

void FindInFilesModel::search()
{
    if (!hasFolders()) {
        emit folderNeeded();
        return;
    }
    // Returns before anything is touched, so an empty query leaves a running search and its
    // results alone.
    if (m_find.query().isEmpty())
        return;
    logFindProbe(QStringLiteral("find-start ") + epochMs() + (m_find.options().useRegex ? QStringLiteral(" 1 ") : QStringLiteral(" 0 "))
                 + m_find.query());
    setSearching(true);
    setHits({});
    // Has to come before startJob(), which captures the number; batches an older search has
    // already posted are dropped from here on.
    ++m_generation;
    emit resultsPanelRequested();
    m_find.setStatus(QStringLiteral("Searching…"));
    // Recorded because the search box may change later: replacing the ticked results uses this
    // query, not the box's.
    m_query = FileSearchQuery{m_find.query(), m_find.options()};
    // The job gets its targets, filter and exclusions here, on the main thread, so the worker
    // never has to ask the model for them.
    startJob(FindInFilesJob(targets(), *m_query, m_find.fileFilter(), m_folders.exclusions));
}

void FindInFilesModel::startJob(FindInFilesJob job)
{
    // The worker holds this run's flag itself, so it can poll it without reaching the model.
    const SearchCancellation::Flag cancelled = m_cancellation.renew();
    const qint64 generation = m_generation;
    const QPointer<FindInFilesModel> self(this);
    // The job reads nothing of the window but its flag; every step that reaches the model runs
    // on the main thread and first checks that the run is still the model's own.
    const auto current = [self, generation]() -> FindInFilesModel * {
        // Null once the model is destroyed or a newer run has begun; both cases end the posted
        // step quietly.
        return self && self->m_generation == generation ? self.data() : nullptr;
    };
    QThreadPool::globalInstance()->start([job = std::move(job), cancelled, current]() mutable {
        // Relaxed order is enough: the flag only asks the worker to stop and passes no other data
        // between threads.
        const qint64 files = job.run([&cancelled] { return cancelled->load(std::memory_order_relaxed); },
                                     [&current](const QList<FileSearchHit> &batch, qint64 searched) {
                                         // The batch is captured by value, as the closure runs
                                         // later on another thread, when the worker's reference
                                         // may be gone.
                                         MainThread::post([current, batch, searched] {
                                             if (FindInFilesModel *model = current())
                                                 model->appendResults(batch, searched);
                                         });
                                     });
        logFindProbe(QStringLiteral("find-searched ") + epochMs());
        // A cancelled run posts its end too, but stop() or a newer search has raised the number by
        // then, so finish() isn't reached. finish() reads m_hits.size(), so the batches have to be
        // in before it runs.
        MainThread::post([current, files] {
            if (FindInFilesModel *model = current())
                model->finish(files);
        });
    });
}

void FindInFilesModel::appendResults(const QList<FileSearchHit> &batch, qint64 filesSearched)
{
    // Appended in place: copying every result so far for each batch grows with the square of
    // their number. Views that follow the list see it grow by the batch.
    if (!batch.isEmpty()) {
        // Bypasses publish(), so both signals have to be emitted by hand. An empty batch changes
        // only the progress in the status.
        m_hits.append(batch);
        emit hitsChanged();
        emit changed();
    }
    m_find.setStatus(QStringLiteral("Searching… ") + QString::number(filesSearched) + QStringLiteral(" files"));
}

void FindInFilesModel::finish(qint64 filesSearched)
{
    setSearching(false);
    m_find.setStatus(hitsSoFar(m_hits.size()) + QStringLiteral(" in ") + QString::number(filesSearched)
                     + QStringLiteral(" files"));
    // After the layouts and repaints that the last results asked for.
    QTimer::singleShot(0, this, [hits = m_hits.size(), filesSearched] {
        // The count was captured by value, so a search started before the timer fires can't change
        // the line. With the model as its context, the timer does nothing once the model is
        // destroyed.
        logFindProbe(QStringLiteral("find-done ") + epochMs() + QLatin1Char(' ') + QString::number(hits)
                     + QLatin1Char(' ') + QString::number(filesSearched));
    });
}

void FindInFilesModel::stop()
{
    // Without a running search even the generation stays as it is, so a count started by
    // replaceInFiles() goes on.
    if (!m_isSearching)
        return;
    // Both steps are needed: the new number drops batches already posted, and the flag ends the
    // work still going on in the pool.
    ++m_generation;
    m_cancellation.cancel();
    setSearching(false);
    m_find.setStatus(QStringLiteral("Stopped — ") + hitsSoFar(m_hits.size()) + QStringLiteral(" so far"));
}

// Gathers up to three paragraphs (changed, slow and unwritable files) into one alert, and shows
// none when every list is empty.
void FindInFilesModel::reportLeftAlone(const FileReplacementReport &report, const QStringList &tookTooLong)
{
    QStringList messages;
    if (!report.staleFiles.isEmpty())
        messages.append(QString::number(report.staleFiles.size())
                        + QStringLiteral(" file(s) changed since the search and were left alone — search again to "
                                         "replace in them:\n")
                        + report.staleFiles.first(std::min<qsizetype>(report.staleFiles.size(), 8)).join(QLatin1Char('\n')));
    // Files can be too slow while counting (`tookTooLong`) or while rewriting (`slowFiles`); the
    // user gets one list of both.
    const QStringList slow = tookTooLong + report.slowFiles;
    if (!slow.isEmpty())
        messages.append(QString::number(slow.size())
                        + QStringLiteral(" file(s) took too long to search and were left alone:\n")
                        + slow.first(std::min<qsizetype>(slow.size(), 8)).join(QLatin1Char('\n')));
    if (!report.failedFiles.isEmpty())
        messages.append(namedFiles(QStringLiteral("Could not write "), report.failedFiles));
    if (!messages.isEmpty())
        m_alerts.present(Alert{Alert::Style::warning, messages.join(QStringLiteral("\n\n")), {}, {QStringLiteral("OK")}});
}

void FindInFilesModel::replaceInFiles()
{
    if (!hasFolders()) {
        emit folderNeeded();
        return;
    }
    // Only the rewriting phase refuses a second call. One made during counting goes on and drops
    // the first count.
    if (m_find.query().isEmpty() || m_isReplacing)
        return;
    // Copied now, so that counting, the question and the rewrite use one query even if the search
    // box is edited in between.
    const FileSearchQuery query{m_find.query(), m_find.options()};
    // A search running now would list files as they are being counted and rewritten.
    stop();
    // stop() raises the number only if a search was running, so it is raised here as well, to drop
    // an earlier count.
    ++m_generation;
    m_find.setStatus(QStringLiteral("Counting matches…"));
    const qint64 generation = m_generation;
    const QPointer<FindInFilesModel> self(this);
    QThreadPool::globalInstance()->start(
        [self, generation, query, targets = targets(), filter = m_find.fileFilter(), exclusions = m_folders.exclusions] {
            // Works on captured copies alone; the model is touched again only in the posted step,
            // after the check of its number.
            const FileReplaceCount count = FileReplaceCount::of(targets, query, filter, exclusions);
            MainThread::post([self, generation, query, count] {
                if (self && self->m_generation == generation)
                    self->confirmReplacing(query, count);
            });
        });
}

void FindInFilesModel::confirmReplacing(const FileSearchQuery &query, const FileReplaceCount &count)
{
    // Files that took too long are reported even when nothing matched, since matches in them would
    // have been missed.
    if (count.files.isEmpty()) {
        m_find.setStatus(QStringLiteral("No matches in files"));
        reportLeftAlone({}, count.tookTooLong);
        return;
    }
    // Only for the wording of the question; the rewrite asks for the unsaved paths again.
    const qsizetype skipped = countIn(count.canonicalPaths, m_unsavedPaths());

    QString detail = QStringLiteral("“") + query.pattern + QStringLiteral("” will be replaced with “")
        + m_find.replacement() + QStringLiteral("” under ") + scopeDescription().value_or(QStringLiteral("the open workspace"))
        + QStringLiteral(". This writes to disk and cannot be undone.");
    detail += unsavedNotice(skipped);
    // Ticks aren't passed to the rewrite, which works from the counted files, so the question says
    // so. With 10 hits of which 7 are ticked, 10 - 7 = 3 are named.
    const qsizetype unticked = m_hits.size() - checkedHits().size();
    if (unticked > 0)
        detail += QStringLiteral("\n\nThis includes the ") + countedWord(unticked, QStringLiteral("result"))
            + QStringLiteral(" you unticked. Use Replace Selected to leave ")
            + (unticked == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" alone.");
    const QString message = QStringLiteral("Replace ") + countedWord(count.occurrences, QStringLiteral("occurrence"))
        + QStringLiteral(" in ") + countedWord(count.files.size(), QStringLiteral("file")) + QStringLiteral("?");
    if (!confirmsReplacing(m_alerts, message, detail)) {
        // Clears "Counting matches…", which would otherwise stay after Cancel.
        m_find.setStatus({});
        return;
    }

    // Set only after the answer is yes, and cleared in finishReplacing(); until then
    // replaceInFiles() returns at once.
    m_isReplacing = true;
    m_find.setStatus(QStringLiteral("Replacing in ") + countedWord(count.files.size(), QStringLiteral("file")) + QStringLiteral("…"));
    // finishReplacing() compares this number to learn whether a search began during the rewrite.
    const qint64 generation = m_generation;
    const QPointer<FindInFilesModel> self(this);
    // Documents may have gained unsaved changes while the question was open.
    QThreadPool::globalInstance()->start([self, generation, query, count, replacement = m_find.replacement(),
                                          skipping = m_unsavedPaths()] {
        const FileReplacementReport report = FindEngine::replaceInFiles(count.files, query, replacement, skipping);
        // The files are written whatever the window did meanwhile: the report is always told.
        MainThread::post([self, generation, report, tookTooLong = count.tookTooLong] {
            // Tests only that the model still exists, not its number: if the step were dropped,
            // m_isReplacing would stay true and later calls of replaceInFiles() would be ignored.
            if (self)
                self->finishReplacing(report, tookTooLong, generation);
        });
    });
}

void FindInFilesModel::finishReplacing(const FileReplacementReport &report, const QStringList &tookTooLong,
                                       qint64 generation)
{
    // Cleared before the signals, so a slot that asks for another replace isn't refused.
    m_isReplacing = false;
    emit filesRewritten(report.rewrittenPaths);
    // Results of a search started meanwhile are its own.
    if (generation == m_generation)
        setHits({});
    m_find.setStatus(QStringLiteral("Replaced ") + QString::number(report.replacements) + QStringLiteral(" in ")
                     + countedWord(report.filesChanged, QStringLiteral("file")));
    reportLeftAlone(report, tookTooLong);
    emit folderContentsChanged();
}

// False while searching, because the hits are still growing, and before the first search, when no
// query is recorded. An empty list gives false as well.
bool FindInFilesModel::canReplaceSelected() const
{
    if (m_isSearching || !m_query)
        return false;
    return std::any_of(m_hits.cbegin(), m_hits.cend(),
                       [this](const FileSearchHit &hit) { return !m_uncheckedHits.contains(hit.id); });
}

void FindInFilesModel::replaceSelected()
{
    if (!canReplaceSelected() || !m_query)
        return;
    const QList<FileSearchHit> ticked = checkedHits();
    QSet<QString> paths;
    // A set of canonical paths counts a file once, however many hits it has: five hits in two
    // files ask about "5 selected occurrences in 2 files".
    for (const FileSearchHit &hit : ticked)
        paths.insert(PathKey::canonicalPath(hit.path));
    const qsizetype skipped = countIn(paths, m_unsavedPaths());
    const FileSearchQuery &query = *m_query;
    QString detail = QStringLiteral("“") + query.pattern + QStringLiteral("” will be replaced with “")
        + m_find.replacement() + QStringLiteral("” at the ticked results only. This writes to disk and cannot be undone.");
    // The rewrite uses the recorded query, so the user is told when the box or its switches now
    // differ.
    if (m_find.query() != query.pattern || m_find.options() != query.options)
        detail += QStringLiteral("\n\nThese results are from the search for “") + query.pattern
            + QStringLiteral("”, not what is in the search box now.");
    detail += unsavedNotice(skipped);
    const QString message = QStringLiteral("Replace ") + countedWord(ticked.size(), QStringLiteral("selected occurrence"))
        + QStringLiteral(" in ") + countedWord(paths.size(), QStringLiteral("file")) + QStringLiteral("?");
    if (!confirmsReplacing(m_alerts, message, detail))
        return;
    // The ticks and the unsaved paths are read again inside the call, after the question was
    // answered.
    reportLeftAlone(performSelectedReplacement());
}

FileReplacementReport FindInFilesModel::performSelectedReplacement()
{
    // Without a recorded query nothing is written and no signal is sent; the report is empty.
    if (!m_query)
        return {};
    QSet<QUuid> chosen;
    for (const FileSearchHit &hit : checkedHits())
        chosen.insert(hit.id);
    // The engine gets every hit together with the chosen ids, and gives back the list that is left
    // to show. The call runs on this thread, so the report is complete when it returns.
    const SelectiveReplacement result
        = FindEngine::replace(m_hits, chosen, *m_query, m_find.replacement(), m_unsavedPaths());
    emit filesRewritten(result.report.rewrittenPaths);
    // If no hits remain, this also clears the unticked ids.
    setHits(result.remainingHits);
    m_find.setStatus(QStringLiteral("Replaced ") + QString::number(result.report.replacements) + QStringLiteral(" in ")
                     + countedWord(result.report.filesChanged, QStringLiteral("file")));
    emit folderContentsChanged();
    return result.report;
}
