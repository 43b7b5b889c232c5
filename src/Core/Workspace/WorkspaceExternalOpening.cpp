#include "Core/Workspace/Workspace.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/Settings/AppSettings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

// Files handed to the window from outside (the command line, a later launch), many at a time:
// a batch per turn of the event loop, so that the window paints and takes input between
// batches, and what each opening leaves behind (the recent files, the symbol list, the access
// table) done once a batch. Workspace files are read on a worker.

namespace {

// A batch ends after this long, or after this many files, whichever comes first: well within
// a frame, and few enough that the tabs they add are laid out at once. The first few files of
// a batch open whatever the clock says, so a hand-over of a few files opens them all at once
// even when the first file of a run pays for loading what every file needs.
constexpr qint64 externalBatchBudgetMs = 8;
constexpr qsizetype externalBatchLimit = 32;
constexpr qsizetype externalBatchMinimum = 4;

bool isWorkspaceFilePath(const QString &path)
{
    return QFileInfo(path).suffix().toLower() == QStringLiteral("code-workspace");
}

} // namespace

void Workspace::openExternal(const QList<QUrl> &urls)
{
    // Folders and workspace files take effect first, so the files open into the window's
    // final folders.
    QList<ExternalItem> projects;
    QList<ExternalItem> files;
    for (const QUrl &url : urls) {
        const QUrl target = m_bookmarks.resolving(url);
        const QString path = target.toLocalFile();
        if (target.isLocalFile() && QFileInfo(path).isDir())
            projects << ExternalItem{target, ExternalItem::Kind::folder};
        else if (isWorkspaceFilePath(path))
            projects << ExternalItem{target, ExternalItem::Kind::workspaceFile};
        else
            files << ExternalItem{target, ExternalItem::Kind::file};
    }
    if (projects.isEmpty() && files.isEmpty())
        return;
    const bool wasIdle = !isOpeningExternal();
    m_externalQueue.insert(m_externalQueue.end(), projects.cbegin(), projects.cend());
    m_externalQueue.insert(m_externalQueue.end(), files.cbegin(), files.cend());
    // Each file is kept for access; the table is written once, when the queue is done.
    if (!m_externalBookmarks)
        m_externalBookmarks = std::make_unique<BookmarkStore::Batch>(m_bookmarks);
    if (!m_externalTimer) {
        m_externalTimer = new QTimer(this);
        m_externalTimer->setSingleShot(true);
        m_externalTimer->setInterval(0);
        connect(m_externalTimer, &QTimer::timeout, this, &Workspace::openExternalBatch);
    }
    // A few files open before this returns, as one always did; a queue that runs already
    // keeps its order.
    if (wasIdle)
        openExternalBatch();
}

void Workspace::openExternalBatch()
{
    // A question asked while opening runs an event loop of its own: no batch starts in it.
    if (m_isOpeningExternalBatch)
        return;
    m_isOpeningExternalBatch = true;
    m_openingBatch.emplace();
    QElapsedTimer clock;
    clock.start();
    qsizetype opened = 0;
    while (!m_externalQueue.empty() && !m_awaitedWorkspaceRead && opened < externalBatchLimit
           && (opened < externalBatchMinimum || clock.elapsed() < externalBatchBudgetMs)) {
        const ExternalItem item = m_externalQueue.front();
        m_externalQueue.pop_front();
        switch (item.kind) {
        case ExternalItem::Kind::folder: m_folders->applyFolderRoot(item.url, false); break;
        case ExternalItem::Kind::workspaceFile:
            openWorkspaceFile(item.url, false);
            m_awaitedWorkspaceRead = m_workspaceReadSerial;
            break;
        case ExternalItem::Kind::file:
            open(item.url);
            ++opened;
            break;
        }
    }
    finishExternalBatch();
    m_isOpeningExternalBatch = false;
    if (!m_externalQueue.empty() && !m_awaitedWorkspaceRead) {
        m_externalTimer->start();
    } else if (!isOpeningExternal()) {
        m_externalBookmarks.reset();
        emit externalOpeningFinished();
    }
}

void Workspace::finishExternalBatch()
{
    const std::optional<OpeningBatch> batch = std::exchange(m_openingBatch, std::nullopt);
    if (!batch)
        return;
    // Only the last file's pane is looked at: the ones before went into the same pane.
    if (batch->lastOpened && m_documents.contains(batch->lastOpened.data()))
        discardEmptyUntitledDocument(*batch->lastOpened);
    AppSettings::shared().noteRecentFiles(batch->recentFiles);
    if (!batch->recentFiles.isEmpty())
        m_symbols->refresh();
}

void Workspace::cancelExternalOpening()
{
    const bool wasOpening = isOpeningExternal();
    m_externalQueue.clear();
    m_awaitedWorkspaceRead.reset();
    if (m_externalTimer)
        m_externalTimer->stop();
    if (m_isOpeningExternalBatch || !wasOpening)
        return;
    m_externalBookmarks.reset();
    emit externalOpeningFinished();
}

void Workspace::openWorkspaceFile(const QUrl &file, bool rememberAsDefault)
{
    const quint64 serial = ++m_workspaceReadSerial;
    // The watcher is this window's: a result on its way to a closed window finds it gone.
    auto *watcher = new QFutureWatcher<std::expected<OpenedVSCodeWorkspace, WorkspaceFileError>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, file, rememberAsDefault] {
        watcher->deleteLater();
        applyWorkspaceRead(serial, file, rememberAsDefault, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([file] { return WindowFolders::vscodeWorkspace(file); }));
}

void Workspace::applyWorkspaceRead(quint64 serial, const QUrl &file, bool rememberAsDefault,
                                   const std::expected<OpenedVSCodeWorkspace, WorkspaceFileError> &opened)
{
    // A later workspace file replaced this one while it was read.
    if (serial == m_workspaceReadSerial)
        m_folders->openWorkspace(file, opened, rememberAsDefault);
    if (!m_awaitedWorkspaceRead || *m_awaitedWorkspaceRead > serial)
        return;
    m_awaitedWorkspaceRead.reset();
    if (m_isOpeningExternalBatch)
        return;
    openExternalBatch();
}
