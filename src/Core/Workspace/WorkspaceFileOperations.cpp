/*
 * Carries out what the sidebar can do to files on disk: paste, drop, create, rename and trash,
 * with the prompts that go before some of them. These actions check their preconditions, call
 * FileOperations, show an error if that fails, and otherwise have the folder tree refreshed.
 * Pasting a cut item, dropping within the workspace and renaming share one move routine, which
 * carries open tabs, search hits, bookmarks and settings over to the new path. What depends on an
 * old path is worked out before the disk changes, and written back only once the operation has
 * succeeded.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/FindInFilesModel.h"
#include "Core/Find/PathKey.h"
#include "Core/Folders/FolderWatchRules.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/TextPromptPresenter.h"
#include "Platform/ClipboardChangeCount.h"
#include "Platform/FileOperations.h"
#include "Platform/FilePaths.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPair>
#include <QPointer>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Whether anything, even a link that points nowhere, is at the path.
bool existsAt(const QUrl &url)
{
    struct stat status {};
    // Any failure of lstat counts as nothing being there, so a path that may not be looked up
    // reads the same as a missing one.
    return ::lstat(QFile::encodeName(FilePaths::localPath(url)).constData(), &status) == 0;
}

bool isSymbolicLink(const QUrl &url)
{
    return QFileInfo(FilePaths::localPath(url)).isSymLink();
}

// Trashing a link takes the link alone: what it names is untouched, so only what was reached
// through the link as spelled goes with it.
bool reachedThrough(const QUrl &item, const QUrl &link)
{
    // cleanPath only tidies the text of a path and resolves no links, which keeps the comparison
    // to the paths as spelled.
    return FolderWatchRules::relativePath(QDir::cleanPath(FilePaths::localPath(item)),
                                          {QDir::cleanPath(FilePaths::localPath(link))})
        .has_value();
}

QUrl child(const QUrl &folder, const QString &name)
{
    return QUrl::fromLocalFile(QDir(FilePaths::localPath(folder)).filePath(name));
}

QString alreadyExists(const QString &name)
{
    return QStringLiteral("An item named “%1” already exists in that folder.").arg(name);
}

QString couldNot(const QString &verb, const QString &name, const FileOperationError &error)
{
    return QStringLiteral("Could not %1 “%2”.\n%3").arg(verb, name, error.message);
}

} // namespace

// --- Rules ----------------------------------------------------------------------------------

bool Workspace::canCreateSidebarItem(const QUrl &folder)
{
    const QFileInfo info(FilePaths::localPath(folder));
    return info.exists() && info.isDir() && info.isWritable();
}

bool Workspace::isValidItemName(const QString &name)
{
    // A slash would make child() point into another folder, and a null character would end the
    // path early once it is passed on as a C string.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

bool Workspace::urlsReferToSameItem(const QUrl &a, const QUrl &b)
{
    struct stat first {};
    struct stat second {};
    if (::lstat(QFile::encodeName(FilePaths::localPath(a)).constData(), &first) != 0 ||
        ::lstat(QFile::encodeName(FilePaths::localPath(b)).constData(), &second) != 0)
        return false;
    // Device and inode together identify an item whatever its spelling. Because lstat is used, a
    // link and the file it names count as two different items.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool Workspace::liesAtOrUnder(const QUrl &item, const QUrl &folder)
{
    return WindowFolders::relativePath(item, folder).has_value();
}

QList<EditorDocument *> Workspace::documentsAffected(const QUrl &item) const
{
    QList<EditorDocument *> affected;
    // Both sides are compared in canonical form. The slash added to the folder keeps siblings out:
    // for "/a/b", the document "/a/b/c.txt" is affected and "/a/bc.txt" is not. The item's own
    // path matches by equality, which covers a single file.
    const QString folder = PathKey::canonicalPath(item);
    for (EditorDocument *document : m_documents) {
        if (!document->url())
            continue;
        const QString path = PathKey::canonicalPath(*document->url());
        if (path == folder || path.startsWith(folder + QLatin1Char('/')))
            affected << document;
    }
    return affected;
}

QList<EditorDocument *> Workspace::documentsTrashedWith(const QUrl &item) const
{
    // Anything but a link takes its contents along, so the canonical comparison fits. For a link,
    // a tab opened by the target's own path must stay open, and only the spelling of the path can
    // tell the two apart.
    if (!isSymbolicLink(item))
        return documentsAffected(item);
    QList<EditorDocument *> affected;
    for (EditorDocument *document : m_documents)
        if (document->url() && reachedThrough(*document->url(), item))
            affected << document;
    return affected;
}

std::optional<QUrl> Workspace::followingMove(const QUrl &item, const QUrl &from, const QUrl &to)
{
    // With a move from "/p/src" to "/p/lib", the item "/p/src/a/b.cpp" has the rest "a/b.cpp" and
    // ends up at "/p/lib/a/b.cpp". The moved item itself has an empty rest and becomes the
    // destination. An item outside the source gives nullopt, meaning that it stays where it is.
    const std::optional<QString> rest = WindowFolders::relativePath(item, from);
    if (!rest)
        return std::nullopt;
    return rest->isEmpty() ? to : child(to, *rest);
}

// --- Prompts --------------------------------------------------------------------------------

std::optional<QString> Workspace::askForText(const TextPrompt &prompt)
{
    return m_textPrompts.present(prompt);
}

// --- Clipboard ------------------------------------------------------------------------------

void Workspace::putSidebarItemOnClipboard(const QUrl &url, WindowFolders::SidebarClipboardItem::Operation operation)
{
    auto *data = new QMimeData;
    data->setUrls({url});
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    // The change count is read after the clipboard was set, so that it includes this very change.
    // Read earlier, it would not match in canPasteSidebarItem and the item could not be pasted.
    m_folders->sidebarClipboardItem = WindowFolders::SidebarClipboardItem{url, operation, ClipboardChangeCount::current()};
    m_folders->raiseClipboardToken();
}

void Workspace::copyPathToClipboard(const QString &path)
{
    QGuiApplication::clipboard()->setText(path);
    // The path text has just replaced the item on the clipboard, so the remembered item must not
    // be offered for pasting any more.
    m_folders->sidebarClipboardItem.reset();
    m_folders->raiseClipboardToken();
}

bool Workspace::canPasteSidebarItem(const QUrl &folder)
{
    if (!FilePaths::isExistingFolder(folder) || !m_folders->sidebarClipboardItem)
        return false;
    // A different count means that something else was put on the clipboard since, and the
    // remembered item is out of date.
    if (m_folders->sidebarClipboardItem->pasteboardChangeCount != ClipboardChangeCount::current())
        return false;
    const QUrl &item = m_folders->sidebarClipboardItem->url;
    if (!existsAt(item))
        return false;
    // A folder cannot go into itself or into anything below it. For a file the first test already
    // fails, so the containment check is skipped.
    return !(FilePaths::isExistingFolder(item) && liesAtOrUnder(folder, item));
}

bool Workspace::pasteSidebarItem(const QUrl &folder)
{
    if (!canPasteSidebarItem(folder))
        return false;
    // Taken as a copy, so that it stays whole even if the remembered item is reset or replaced
    // while the move runs.
    const WindowFolders::SidebarClipboardItem item = *m_folders->sidebarClipboardItem;
    const QString name = item.url.fileName();
    if (item.operation == WindowFolders::SidebarClipboardItem::Operation::cut) {
        const QUrl destination = child(folder, name);
        // Pasting a cut item into the folder it is already in counts as done. Nothing is moved,
        // and the item stays on the clipboard to be pasted elsewhere.
        if (PathKey::canonicalPath(destination) == PathKey::canonicalPath(item.url))
            return true;
        if (existsAt(destination)) {
            presentError(alreadyExists(name));
            return false;
        }
        // The destination was free a moment ago, but something may have appeared there since. The
        // move then reports the exists code, which gets the same message as the check above.
        if (auto moved = moveSidebarItem(item.url, destination); !moved) {
            presentError(moved.error().code == FileOperationError::Code::exists ? alreadyExists(name)
                                                                                 : couldNot(QStringLiteral("paste"), name, moved.error()));
            return false;
        }
        // A cut item can be pasted once only, since its old path is gone now. The copy branch
        // leaves the clipboard alone, so a copied item can be pasted again.
        QGuiApplication::clipboard()->clear();
        m_folders->sidebarClipboardItem.reset();
        m_folders->raiseClipboardToken();
    } else {
        // A copy does not fail on a taken name: it gets a free one instead.
        const QUrl destination = availableCopyDestination(item.url, folder);
        if (auto copied = FileOperations::copy(FilePaths::localPath(item.url), FilePaths::localPath(destination)); !copied) {
            presentError(couldNot(QStringLiteral("paste"), name, copied.error()));
            return false;
        }
    }
    m_folders->noteFoldersChanged();
    return true;
}

QUrl Workspace::availableCopyDestination(const QUrl &item, const QUrl &folder)
{
    const QString name = item.fileName();
    QUrl candidate = child(folder, name);
    if (!existsAt(candidate))
        return candidate;
    QString base = name;
    QString extension;
    // Folders keep their whole name as the base, so "my.folder" becomes "my.folder copy" and is
    // not split at its dot.
    if (!FilePaths::isExistingFolder(item)) {
        // A leading dot starts a name, not an extension: ".env" has none.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Only the part after the last dot is the extension, so "archive.tar.gz" becomes
        // "archive.tar copy.gz".
        if (dot > 0) {
            extension = name.mid(dot + 1);
            base = name.left(dot);
        }
    }
    // Tries names until one is free. For "notes.txt" these are "notes copy.txt", "notes copy
    // 2.txt", "notes copy 3.txt" and so on; the first one carries no number.
    for (int number = 1;; ++number) {
        const QString suffix = number == 1 ? QStringLiteral(" copy") : QStringLiteral(" copy %1").arg(number);
        candidate = child(folder, base + suffix + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension));
        if (!existsAt(candidate))
            return candidate;
    }
}

// --- Moving ---------------------------------------------------------------------------------

std::expected<void, FileOperationError> Workspace::moveSidebarItem(const QUrl &from, const QUrl &to)
{
    // Everything that follows the move is worked out while the old paths still resolve.
    QList<QPair<QPointer<EditorDocument>, QUrl>> documentMoves;
    // The pointers are guarded because a document may be destroyed before its turn comes after the
    // move. documentsAffected returns only documents that have a URL, so reading it here needs no
    // check.
    for (EditorDocument *document : documentsAffected(from))
        if (const std::optional<QUrl> moved = followingMove(*document->url(), from, to))
            documentMoves.append({document, *moved});
    // The new paths are written into a copy of the hits. The model gets them only after the move,
    // so a failed move leaves the results as they were.
    QList<FileSearchHit> hits = m_findInFiles->hits();
    bool hitsMoved = false;
    for (FileSearchHit &hit : hits)
        if (const std::optional<QUrl> moved = followingMove(QUrl::fromLocalFile(hit.path), from, to)) {
            hit.path = FilePaths::localPath(*moved);
            hitsMoved = true;
        }
    std::optional<QUrl> root;
    if (const std::optional<QUrl> &rootOverride = m_findInFiles->rootOverride())
        root = followingMove(*rootOverride, from, to);
    const QString oldCanonical = PathKey::canonicalPath(from);
    QList<QString> oldDocumentPaths;
    // Built from documentMoves and not from the affected documents, because the loop after the
    // move reads both lists by the same index.
    for (const auto &[document, moved] : std::as_const(documentMoves))
        oldDocumentPaths << PathKey::canonicalPath(*document->url());

    // No state has been changed up to here, so a failure can simply be handed back. Showing the
    // error is left to the caller, which knows what the action was called.
    if (auto moved = FileOperations::move(FilePaths::localPath(from), FilePaths::localPath(to)); !moved)
        return moved;

    for (qsizetype index = 0; index < documentMoves.size(); ++index) {
        const auto &[document, moved] = documentMoves[index];
        if (!document)
            continue;
        // The entry under the old path has to go by the path noted before the move; by now the
        // document's old URL no longer leads to the file.
        m_bookmarks.forget(oldDocumentPaths[index]);
        document->fileMoved(moved);
        m_bookmarks.remember(moved);
    }
    if (hitsMoved)
        m_findInFiles->setHits(hits);
    // The search's root is touched only if it lay at or under the moved item; otherwise a limit
    // set by the user stays as it is.
    if (root)
        m_findInFiles->setRootOverride(root);
    // The moved item has an entry of its own to drop: when it is a folder, the loop above dealt
    // only with the documents inside it.
    m_bookmarks.forget(oldCanonical);
    AppSettings::shared().noteItemMoved(from, to);
    m_bookmarkLibrary.noteItemMoved(from, to);
    // The folder tree is not refreshed here. Each caller sees to that, which lets a drop of
    // several items refresh it once.
    emit changed();
    return {};
}

bool Workspace::dropSidebarItems(const QList<QUrl> &urls, const QUrl &folder)
{
    if (!canCreateSidebarItem(folder))
        return false;
    bool anyDone = false;
    // The call stands on the left of the "or", so every item is tried. The other way round, the
    // first success would keep the rest from being dropped.
    for (const QUrl &url : urls)
        anyDone = dropSidebarItem(url, folder) || anyDone;
    if (anyDone)
        m_folders->noteFoldersChanged();
    return anyDone;
}

bool Workspace::dropSidebarItem(const QUrl &url, const QUrl &folder)
{
    if (!url.isLocalFile() || !existsAt(url) || m_folders->isWorkspaceRoot(url))
        return false;
    if (FilePaths::isExistingFolder(url) && liesAtOrUnder(folder, url))
        return false;
    const QString name = url.fileName();
    // Where the item comes from decides what a drop does: one from inside a workspace folder is
    // moved, one from outside is copied and its original stays.
    const bool fromTree = std::any_of(m_folders->workspaceFolders().cbegin(), m_folders->workspaceFolders().cend(),
                                      [&url](const WorkspaceFolder &root) { return liesAtOrUnder(url, root.url); });
    if (fromTree) {
        const QUrl destination = child(folder, name);
        // Dropped back into its own folder, the item does not move and false is returned, so that
        // the drop does not count as a change.
        if (PathKey::canonicalPath(destination) == PathKey::canonicalPath(url))
            return false;
        if (existsAt(destination)) {
            presentError(alreadyExists(name));
            return false;
        }
        if (auto moved = moveSidebarItem(url, destination); !moved) {
            presentError(moved.error().code == FileOperationError::Code::exists ? alreadyExists(name)
                                                                                 : couldNot(QStringLiteral("move"), name, moved.error()));
            return false;
        }
        return true;
    }
    const QUrl destination = availableCopyDestination(url, folder);
    if (auto copied = FileOperations::copy(FilePaths::localPath(url), FilePaths::localPath(destination)); !copied) {
        presentError(couldNot(QStringLiteral("move"), name, copied.error()));
        return false;
    }
    return true;
}

// --- Creating and renaming ------------------------------------------------------------------

std::optional<QUrl> Workspace::create(const QString &typed, const QUrl &folder, bool isFolder)
{
    const QString name = typed.trimmed();
    // The name is checked after trimming, so one made of spaces only is refused as empty.
    if (!canCreateSidebarItem(folder) || !isValidItemName(name))
        return std::nullopt;
    const QUrl item = child(folder, name);
    // There is no check for a taken name beforehand: creating reports it through the exists code,
    // and the message is chosen from that.
    const auto created = isFolder ? FileOperations::createFolder(FilePaths::localPath(item)) : FileOperations::createFile(FilePaths::localPath(item));
    if (!created) {
        presentError(created.error().code == FileOperationError::Code::exists ? alreadyExists(name)
                                                                               : couldNot(QStringLiteral("create"), name, created.error()));
        return std::nullopt;
    }
    m_folders->noteFoldersChanged();
    return item;
}

std::optional<QUrl> Workspace::createFile(const QString &name, const QUrl &folder)
{
    return create(name, folder, false);
}

std::optional<QUrl> Workspace::createFolder(const QString &name, const QUrl &folder)
{
    return create(name, folder, true);
}

std::optional<QUrl> Workspace::promptToCreate(const QUrl &folder, bool isFolder)
{
    // Checked before asking, so that no name is requested for a folder that cannot take it.
    // create() checks again, since the folder may have changed while the prompt was up.
    if (!canCreateSidebarItem(folder))
        return std::nullopt;
    const QString where = QStringLiteral(" in “%1”").arg(QFileInfo(FilePaths::localPath(folder)).fileName());
    TextPrompt prompt;
    prompt.messageText = (isFolder ? QStringLiteral("New Folder") : QStringLiteral("New File")) + where;
    if (!isFolder)
        prompt.informativeText = QStringLiteral("Include an extension — it is what picks the language.");
    prompt.placeholder = isFolder ? QStringLiteral("untitled folder") : QStringLiteral("untitled.txt");
    prompt.buttons = {QStringLiteral("Create"), QStringLiteral("Cancel")};
    const std::optional<QString> name = askForText(prompt);
    if (!name)
        return std::nullopt;
    return create(*name, folder, isFolder);
}

std::optional<QUrl> Workspace::promptToCreateFile(const QUrl &folder)
{
    const std::optional<QUrl> created = promptToCreate(folder, false);
    // Only a new file is opened. The URL is returned whether or not opening it worked, because the
    // file exists either way.
    if (created)
        open(*created);
    return created;
}

std::optional<QUrl> Workspace::promptToCreateFolder(const QUrl &folder)
{
    return promptToCreate(folder, true);
}

bool Workspace::renameSidebarItem(const QUrl &url, const QString &typed)
{
    const QString name = typed.trimmed();
    if (!existsAt(url) || m_folders->isWorkspaceRoot(url) || !isValidItemName(name))
        return false;
    // The destination keeps the parent folder, so a rename never takes an item elsewhere.
    const QUrl destination = child(QUrl::fromLocalFile(QFileInfo(FilePaths::localPath(url)).absolutePath()), name);
    // An unchanged name counts as success without touching the disk. The paths are compared as
    // spelled, so a change of case alone is still a change and goes on to the move.
    if (QDir::cleanPath(FilePaths::localPath(destination)) == QDir::cleanPath(FilePaths::localPath(url)))
        return true;
    // On a volume that ignores case, renaming "readme.md" to "README.md" finds the item itself at
    // the destination. The identity check lets that through, while a different item with that name
    // still stops the rename.
    if (existsAt(destination) && !urlsReferToSameItem(destination, url)) {
        presentError(alreadyExists(name));
        return false;
    }
    if (auto moved = moveSidebarItem(url, destination); !moved) {
        presentError(moved.error().code == FileOperationError::Code::exists
                         ? alreadyExists(name)
                         : couldNot(QStringLiteral("rename"), url.fileName(), moved.error()));
        return false;
    }
    m_folders->noteFoldersChanged();
    return true;
}

void Workspace::promptToRenameSidebarItem(const QUrl &url)
{
    if (!existsAt(url) || m_folders->isWorkspaceRoot(url))
        return;
    TextPrompt prompt;
    prompt.messageText = QStringLiteral("Rename “%1”").arg(url.fileName());
    prompt.text = url.fileName();
    prompt.buttons = {QStringLiteral("Rename"), QStringLiteral("Cancel")};
    if (const std::optional<QString> name = askForText(prompt))
        renameSidebarItem(url, *name);
}

void Workspace::promptToRename(EditorDocument *document)
{
    // Only an untitled document is renamed this way; one with a file goes through the sidebar's
    // rename, which moves the file.
    if (!document || !document->isUntitled())
        return;
    TextPrompt prompt;
    prompt.messageText = QStringLiteral("Rename “%1”").arg(document->displayName());
    prompt.informativeText = QStringLiteral("The name this tab shows, and the filename Save As will offer.");
    prompt.text = document->displayName();
    prompt.buttons = {QStringLiteral("Rename"), QStringLiteral("Cancel")};
    if (const std::optional<QString> name = askForText(prompt))
        rename(*document, *name);
}

// --- The Trash ------------------------------------------------------------------------------

std::optional<QUrl> Workspace::sidebarItemToTrash()
{
    // While the keyboard is elsewhere there is no item to trash, whatever the tree has selected.
    if (!m_folders->folderTreeHasKeyboard())
        return std::nullopt;
    const std::optional<QString> selected = m_folders->selectedSidebarPath();
    if (!selected)
        return std::nullopt;
    const QUrl url = QUrl::fromLocalFile(*selected);
    if (!existsAt(url) || m_folders->isWorkspaceRoot(url))
        return std::nullopt;
    return url;
}

std::optional<Alert> Workspace::trashQuestion(const QUrl &url) const
{
    if (!existsAt(url) || m_folders->isWorkspaceRoot(url))
        return std::nullopt;
    const QList<EditorDocument *> affected = documentsTrashedWith(url);
    const qsizetype unsaved = std::count_if(affected.cbegin(), affected.cend(),
                                            [](const EditorDocument *document) { return document->isDirty(); });
    // The link is tested for first, so that a link to a folder is described as a link and not as
    // the folder with its contents.
    QString detail = isSymbolicLink(url) ? QStringLiteral("The link will be moved to the Trash; what it points to stays.")
                     : FilePaths::isExistingFolder(url) ? QStringLiteral("The folder and everything inside it will be moved to the Trash.")
                                                        : QStringLiteral("The file will be moved to the Trash.");
    // The sentences add up: with three tabs open, two of them unsaved, the text goes on "Its 3
    // open tabs will also close. Unsaved changes in 2 of those tabs will be lost."
    if (!affected.isEmpty())
        detail += (affected.size() == 1 ? QStringLiteral(" Its open tab") : QStringLiteral(" Its %1 open tabs").arg(affected.size())) +
                  QStringLiteral(" will also close.");
    if (unsaved > 0)
        detail += QStringLiteral(" Unsaved changes in ") +
                  (unsaved == 1 ? QStringLiteral("that tab") : QStringLiteral("%1 of those tabs").arg(unsaved)) +
                  QStringLiteral(" will be lost.");
    return Alert{Alert::Style::warning, QStringLiteral("Move “%1” to Trash?").arg(url.fileName()), detail,
                 {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")}};
}

void Workspace::promptToDeleteSidebarItem(const QUrl &url)
{
    const std::optional<Alert> question = trashQuestion(url);
    // The answer is the index of the button, and 0 is "Move to Trash" in trashQuestion's list. The
    // order of the buttons there and this number must stay in step.
    if (question && ask(*question) == 0)
        moveSidebarItemToTrash(url);
}

bool Workspace::moveSidebarItemToTrash(const QUrl &url)
{
    // Checked again although trashQuestion did so, because the item may have gone while the
    // question was on screen.
    if (!existsAt(url) || m_folders->isWorkspaceRoot(url))
        return false;
    QList<QPointer<EditorDocument>> affected;
    QStringList affectedPaths;
    for (EditorDocument *document : documentsTrashedWith(url)) {
        affected << document;
        // Noted now, while the file is still in place; after the move to the Trash its canonical
        // path can no longer be worked out reliably.
        affectedPaths << PathKey::canonicalPath(*document->url());
    }
    const bool isLink = isSymbolicLink(url);
    QSet<QUuid> trashedHits;
    for (const FileSearchHit &hit : m_findInFiles->hits())
        if (isLink ? reachedThrough(QUrl::fromLocalFile(hit.path), url) : liesAtOrUnder(QUrl::fromLocalFile(hit.path), url))
            trashedHits.insert(hit.id);
    // The remembered item goes if it lies in what is trashed, and also if what is trashed lies in
    // it, as when a file is trashed out of a copied folder.
    const bool dropsClipboardItem =
        m_folders->sidebarClipboardItem && (liesAtOrUnder(m_folders->sidebarClipboardItem->url, url) || liesAtOrUnder(url, m_folders->sidebarClipboardItem->url));
    const QString canonical = PathKey::canonicalPath(url);

    if (auto trashed = FileOperations::moveToTrash(FilePaths::localPath(url)); !trashed) {
        presentError(QStringLiteral("Could not move “%1” to the Trash.\n%2").arg(url.fileName(), trashed.error().message));
        return false;
    }

    for (qsizetype index = 0; index < affected.size(); ++index) {
        m_bookmarks.forget(affectedPaths[index]);
        // The path's entry is dropped in any case, but the document itself may have been destroyed
        // in the meantime.
        if (affected[index])
            forget(*affected[index]);
    }
    if (!trashedHits.isEmpty()) {
        QList<FileSearchHit> kept;
        // The hits are read afresh and sorted out by id, so any that arrived since the ids were
        // collected are kept.
        for (const FileSearchHit &hit : m_findInFiles->hits())
            if (!trashedHits.contains(hit.id))
                kept << hit;
        m_findInFiles->setHits(kept);
    }
    m_bookmarks.forget(canonical);
    AppSettings::shared().noteItemDeleted(url);
    m_bookmarkLibrary.noteItemDeleted(url);
    if (dropsClipboardItem)
        m_folders->sidebarClipboardItem.reset();
    m_folders->noteFoldersChanged();
    m_symbols->refresh();
    return true;
}
