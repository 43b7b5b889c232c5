/*
 * Connects a queue of files and folders handed over from outside to the window's own ways of
 * opening them. One method gives the queue its callbacks and passes on its finished signal; the
 * other sorts incoming URLs into folders, workspace files and plain files. The queue must be
 * created before the first URL is handed in.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/Settings/AppSettings.h"

#include <QFileInfo>

// How the window opens what its queue of files from outside hands it.

void Workspace::wireExternalOpening()
{
    ExternalOpeningQueue::Steps steps{
        [this](const QUrl &folder) { m_folders->applyFolderRoot(folder, false); },
        [this](const QUrl &file, std::function<void()> done) { m_folders->readWorkspace(file, false, std::move(done)); },
        [this](const QUrl &file) { open(file); },
        [this](const ExternalOpeningQueue::Batch &batch) {
            // Only the last file's pane is looked at: the ones before went into the same pane.
            if (batch.lastOpened && m_documents.contains(batch.lastOpened.data()))
                discardEmptyUntitledDocument(*batch.lastOpened);
            AppSettings::shared().noteRecentFiles(batch.recentFiles);
            // A batch with no recent files leaves the symbol list as it was.
            if (!batch.recentFiles.isEmpty())
                m_symbols->refresh();
        },
    };
    m_externalOpening = new ExternalOpeningQueue(m_bookmarks, std::move(steps), this);
    connect(m_externalOpening, &ExternalOpeningQueue::finished, this, &Workspace::externalOpeningFinished);
}

void Workspace::openExternal(const QList<QUrl> &urls)
{
    m_externalOpening->enqueueClassifying(urls, [&bookmarks = m_bookmarks](const QUrl &url) {
        const QUrl target = bookmarks.resolving(url);
        const QString path = target.toLocalFile();
        // The folder test comes first, so a folder is opened as a folder even when its name would
        // pass for a workspace file.
        if (target.isLocalFile() && QFileInfo(path).isDir())
            return ExternalOpeningQueue::Item{target, ExternalOpeningQueue::Kind::folder};
        if (WindowFolders::isWorkspaceFile(path))
            return ExternalOpeningQueue::Item{target, ExternalOpeningQueue::Kind::workspaceFile};
        return ExternalOpeningQueue::Item{target, ExternalOpeningQueue::Kind::file};
    });
}
