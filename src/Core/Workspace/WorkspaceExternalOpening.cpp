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
            if (!batch.recentFiles.isEmpty())
                m_symbols->refresh();
        },
    };
    m_externalOpening = new ExternalOpeningQueue(m_bookmarks, std::move(steps), this);
    connect(m_externalOpening, &ExternalOpeningQueue::finished, this, &Workspace::externalOpeningFinished);
}

void Workspace::openExternal(const QList<QUrl> &urls)
{
    // Folders and workspace files take effect first, so the files open into the window's
    // final folders.
    QList<ExternalOpeningQueue::Item> projects;
    QList<ExternalOpeningQueue::Item> files;
    for (const QUrl &url : urls) {
        const QUrl target = m_bookmarks.resolving(url);
        const QString path = target.toLocalFile();
        if (target.isLocalFile() && QFileInfo(path).isDir())
            projects << ExternalOpeningQueue::Item{target, ExternalOpeningQueue::Kind::folder};
        else if (WindowFolders::isWorkspaceFile(path))
            projects << ExternalOpeningQueue::Item{target, ExternalOpeningQueue::Kind::workspaceFile};
        else
            files << ExternalOpeningQueue::Item{target, ExternalOpeningQueue::Kind::file};
    }
    m_externalOpening->enqueue(projects + files);
}
