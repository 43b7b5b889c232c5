/*
 * Takes a document from a save command to its file and tells the rest of the program about it.
 * Save and Save All go through write, which asks about changes on disk, has the document write,
 * reports the result and notifies the agent; the background save goes through the same steps, with
 * the last ones in its callback. An untitled document is sent to Save As, which settles the
 * location first. Plug-in panels are told to refresh only after a successful write. Comparing with
 * the disk serves both as a command and as one answer to the overwrite question.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Diff/UnifiedDiff.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/PathKey.h"
#include "Core/Window/FilePanelPresenter.h"
#include "Platform/NotificationHub.h"

#include <QFileInfo>
#include <QPointer>

// Saving, Save As, Save All, reverting to the file and comparing with it. The document writes
// and reads the bytes; these members decide what is written where, ask, and report.

namespace {

QString saveFailure(const EditorDocument &document, const QString &reason)
{
    // Both values go into one arg call, so a document name that itself contains “%2” is not taken
    // for the place of the reason.
    return QStringLiteral("Could not save “%1”.\n%2").arg(document.displayName(), reason);
}

bool sameFile(const QUrl &one, const QUrl &other)
{
    // Canonical paths are compared, not the URLs, so two spellings that lead to the same path
    // count as one file.
    return PathKey::canonicalPath(one) == PathKey::canonicalPath(other);
}

void announceSave()
{
    emit NotificationHub::shared().pluginPanelsNeedRefresh();
}

} // namespace

bool Workspace::save(EditorDocument *document)
{
    if (!document)
        return false;
    // saveAs makes its own announcement, which is why this returns straight away. False means
    // nothing was saved, be it a failure or a cancelled question.
    if (document->isUntitled())
        return saveAs(document);
    if (!write(*document))
        return false;
    announceSave();
    return true;
}

void Workspace::saveInBackground(EditorDocument *document)
{
    if (!document)
        return;
    if (document->isUntitled()) {
        saveAs(document);
        return;
    }
    // Asked before the background write starts, because the answer decides whether there is a
    // write at all.
    if (!confirmOverwritingChangesOnDisk(*document))
        return;
    // The call goes with the document; the window may go first. Whether an agent's tool asked
    // for it is known only now.
    const bool byAgentTool = isRunningAgentTool;
    document->saveInBackground(std::nullopt, [self = QPointer<Workspace>(this), document,
                                              byAgentTool](const std::expected<SavedTextFile, TextFileError> &saved) {
        if (!self || !self->reportWrite(*document, saved))
            return;
        // A save that an agent's tool asked for is not reported back to the agent as an event.
        if (!byAgentTool)
            self->m_agent->noteFileEvent(AgentTrigger::fileSaved, *document);
        announceSave();
    });
}

bool Workspace::saveAs(EditorDocument *document)
{
    if (!document)
        return false;
    const FilePanelPresenter::SavePanel panel{document->displayName(), panelFolder(document)};
    const std::optional<QUrl> chosen = m_filePanels.chooseSaveLocation(panel);
    // A cancelled panel and a location that is not a local file both end here without a message.
    if (!chosen || !chosen->isLocalFile())
        return false;
    // Two buffers on one file would each overwrite the other's saves.
    if (const EditorDocument *other = otherDocumentAt(*chosen, *document)) {
        presentError(saveFailure(*document, QStringLiteral("“%1” is open in another tab. Close that tab first, or choose another name.")
                                                .arg(other->displayName())));
        return false;
    }
    // The bookmark, the symbol list and the panels follow only after this succeeds, so a failed
    // write leaves them as they were.
    if (!write(*document, chosen))
        return false;
    m_bookmarks.remember(*chosen);
    m_symbols->refresh();
    announceSave();
    return true;
}

void Workspace::saveAll()
{
    bool wrote = false;
    for (QPointer<EditorDocument> document : QList<EditorDocument *>(m_documents)) {
        // A panel or question may have closed documents meanwhile.
        if (!document || !m_documents.contains(document) || !document->isDirty() || document->origin().isVirtual())
            continue;
        // saveAs announces its own save, so only in-place writes set `wrote`. Three dirty files
        // with a path and one untitled document give two announcements at most: one from saveAs
        // and one at the end for all three.
        if (document->isUntitled())
            saveAs(document);
        else if (write(*document))
            wrote = true;
    }
    if (wrote)
        announceSave();
}

bool Workspace::write(EditorDocument &document, const std::optional<QUrl> &to)
{
    // Choosing the document's own file in Save As counts as in place, even when spelled
    // differently, so changes made there by another program are still asked about. For a different
    // target the document's old file does not matter and the question is skipped.
    const bool inPlace = !to || (document.url() && sameFile(*to, *document.url()));
    if (inPlace && !confirmOverwritingChangesOnDisk(document))
        return false;
    if (!reportWrite(document, document.save(to)))
        return false;
    m_agent->noteFileEvent(AgentTrigger::fileSaved, document);
    return true;
}

bool Workspace::reportWrite(EditorDocument &document, const std::expected<SavedTextFile, TextFileError> &saved)
{
    // Only a missing result is a failure. A result with a warning still returns true, so callers
    // go on to notify and announce as after any save.
    if (!saved) {
        presentError(saveFailure(document, saved.error().message));
        return false;
    }
    // Saved all the same: the file holds the text, so the tab is clean and the file is its own.
    if (saved->warning)
        ask(Alert{Alert::Style::warning, QStringLiteral("“%1” was saved, but the disk may not have it yet.").arg(document.displayName()),
                  *saved->warning, {QStringLiteral("OK")}});
    return true;
}

bool Workspace::confirmOverwritingChangesOnDisk(EditorDocument &document)
{
    if (!fileChangedOnDisk(document))
        return true;
    const int answer = ask(Alert{Alert::Style::warning,
                                 QStringLiteral("“%1” was changed by another program.").arg(document.displayName()),
                                 QStringLiteral("Saving now replaces those changes with yours."),
                                 {QStringLiteral("Save Anyway"), QStringLiteral("Show Differences"), QStringLiteral("Cancel")}});
    // Answers are the positions of the buttons: 0 saves, 1 opens the comparison, 2 cancels.
    // Showing the differences also returns false, so nothing is written and the user has to save
    // again after looking at them.
    if (answer == 1)
        compareWithFileOnDisk(&document);
    return answer == 0;
}

EditorDocument *Workspace::otherDocumentAt(const QUrl &url, const EditorDocument &saving) const
{
    EditorDocument *holder = openDocument(url);
    // The saving document may itself hold the URL; saving onto its own file is allowed and gives
    // null here.
    return holder == &saving ? nullptr : holder;
}

void Workspace::revert(EditorDocument *document)
{
    if (!document || !document->url())
        return;
    // The question comes whether or not the document is dirty; only the first button, answer 0,
    // goes on to reload.
    const int answer = ask(Alert{Alert::Style::warning,
                                 QStringLiteral("Reload “%1” from disk?").arg(document->displayName()),
                                 QStringLiteral("Unsaved changes will be lost."),
                                 {QStringLiteral("Reload"), QStringLiteral("Cancel")}});
    if (answer != 0)
        return;
    if (std::expected<void, TextFileError> reloaded = reload(*document); !reloaded)
        presentError(QStringLiteral("Could not reload the file.\n") + reloaded.error().message);
}

EditorDocument *Workspace::compareWithFileOnDisk(EditorDocument *document)
{
    if (!document || !document->url())
        return nullptr;
    const QString path = document->url()->toLocalFile();
    const QString name = QFileInfo(path).fileName();
    // A view of the buffer, not a copy: a long document is compared where it lies.
    const std::expected<QString, TextFileError> diff =
        UnifiedDiff::diffWithFile(path, document->textStorage().contiguousText(), comparisonContext);
    if (!diff) {
        presentError(QStringLiteral("Could not read “%1” to compare against.\n%2").arg(name, diff.error().message));
        return nullptr;
    }
    // An empty diff means equal texts. The user gets a message instead of an empty tab, and the
    // caller gets null as it does after an error.
    if (diff->isEmpty()) {
        presentInformation(QStringLiteral("No differences."), QStringLiteral("“%1” matches the file on disk.").arg(name));
        return nullptr;
    }
    const VirtualSource source{QString(VirtualSource::workspacePluginID), path, QStringLiteral("buffer vs disk"),
                               VirtualSource::Presentation::diff};
    std::expected<EditorDocument *, VirtualError> shown = openVirtual(source, name, *diff);
    if (!shown) {
        // Showing nothing at all would look as if the command had not run.
        presentError(QStringLiteral("The differences between “%1” and the file on disk are too large to show (%2 KB; the limit is %3 KB).")
                         .arg(name)
                         .arg(shown.error().tooLargeLength / 1024)
                         .arg(VirtualError::lengthLimit / 1024));
        return nullptr;
    }
    return *shown;
}
