/*
 * Turns bookmark gestures into calls on m_bookmarkLibrary and adds what needs a window around
 * them: a prompt or question before the change, the bookmarks pane or an alert after it. A
 * cancelled prompt returns before the library is touched. Existing items are renamed and removed
 * by their id, so the item passed in is only read. Refusals come back through
 * noteBookmarkEditRefused, which shows them a turn later.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Bookmarks/BookmarkItem.h"
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Window/WindowChrome.h"
#include "Platform/MainThread.h"

#include <QFileInfo>

bool Workspace::toggleBookmark(EditorDocument *document)
{
    // This check has to come first, because the toggle dereferences both the document and its
    // optional url.
    if (!canBookmark(document))
        return false;
    return m_bookmarkLibrary.toggle(*document->url());
}

void Workspace::toggleBookmarkForActiveDocument()
{
    EditorDocument *document = activeDocument();
    if (!canBookmark(document))
        return;
    toggleBookmark(document);
    // The state is read again after the toggle, so adding a bookmark brings up the pane while
    // removing one leaves the sidebar as it was.
    if (isBookmarked(document))
        showBookmarksPanel();
}

void Workspace::showBookmarksPanel()
{
    m_chrome->setShowSidebar(true);
    m_chrome->persist();
    setSidebarPanel(SidebarPanel::bookmarks());
}

EditorDocument *Workspace::openBookmark(const BookmarkItem &item)
{
    // An item without a path has no file to open, so it gives null without an alert; a missing
    // file gives null after one.
    if (!item.path)
        return nullptr;
    if (m_bookmarkLibrary.isReachable(*item.path))
        return open(QUrl::fromLocalFile(*item.path));
    // Both values go into one arg call, so a name that itself contains “%2” is not filled in with
    // the path.
    presentError(QStringLiteral("“%1” could not be opened.\n%2 is not there any more. The bookmark has been left in "
                                "place in case the file comes back — remove it from the pane if it will not.")
                     .arg(item.name, *item.path));
    return nullptr;
}

qsizetype Workspace::bookmarkedFileCount(const BookmarkItem &item)
{
    qsizetype count = 0;
    // The walk starts at the children, so the item itself is not counted: a file bookmark without
    // children gives 0.
    BookmarkLibrary::walk(item.children, [&count](const BookmarkItem &child) {
        if (child.path)
            ++count;
    });
    return count;
}

void Workspace::promptToAddBookmarkFolder(const std::optional<QUuid> &parent)
{
    TextPrompt prompt;
    prompt.messageText = QStringLiteral("New Bookmark Folder");
    prompt.informativeText =
        QStringLiteral("Bookmark folders group files that have nothing else in common. Nothing is created on disk.");
    prompt.placeholder = QStringLiteral("New Folder");
    prompt.buttons = {QStringLiteral("Create"), QStringLiteral("Cancel")};
    const std::optional<QString> name = askForText(prompt);
    if (!name)
        return;
    m_bookmarkLibrary.addFolder(*name, parent);
    showBookmarksPanel();
}

void Workspace::promptToRenameBookmark(const BookmarkItem &item)
{
    TextPrompt prompt;
    prompt.messageText = QStringLiteral("Rename “%1”").arg(item.name);
    if (item.path)
        prompt.informativeText = QStringLiteral("This renames the bookmark only. The file stays “%1” on disk.")
                                     .arg(QFileInfo(*item.path).fileName());
    prompt.text = item.name;
    prompt.buttons = {QStringLiteral("Rename"), QStringLiteral("Cancel")};
    if (const std::optional<QString> name = askForText(prompt))
        m_bookmarkLibrary.rename(item.id, *name);
}

// No value means the removal needs no question, as for a single file or a folder with no files in
// it.
std::optional<Alert> Workspace::bookmarkRemovalQuestion(const BookmarkItem &item)
{
    const qsizetype count = bookmarkedFileCount(item);
    if (!item.isFolder() || count == 0)
        return std::nullopt;
    Alert alert;
    // The third argument is the plural ending: a count of 1 reads “1 bookmark”, a count of 3 “3
    // bookmarks”.
    alert.messageText = QStringLiteral("Remove “%1” and the %2 bookmark%3 in it?")
                            .arg(item.name)
                            .arg(count)
                            .arg(count == 1 ? QString() : QStringLiteral("s"));
    alert.informativeText = QStringLiteral("No files are deleted. The bookmarks are removed from this pane.");
    alert.buttons = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
    return alert;
}

void Workspace::removeBookmark(const BookmarkItem &item)
{
    // The answer is the index of the button, so anything but 0, Remove, keeps the item. Without a
    // question, ask is not called and the removal goes ahead.
    if (const std::optional<Alert> question = bookmarkRemovalQuestion(item); question && ask(*question) != 0)
        return;
    m_bookmarkLibrary.remove(item.id);
}

void Workspace::promptToRemoveAllBookmarks()
{
    Alert alert;
    alert.messageText = QStringLiteral("Remove every bookmark?");
    alert.informativeText = QStringLiteral("No files are deleted. The pane is emptied, folders included.");
    alert.buttons = {QStringLiteral("Remove All"), QStringLiteral("Cancel")};
    if (ask(alert) == 0)
        m_bookmarkLibrary.removeAll();
}

// A window without a registry cannot tell which one is in front, so it speaks.
void Workspace::noteBookmarkEditRefused(const QString &message)
{
    // Every window hears the shared library; only the one in front speaks, after the gesture
    // (a drop, a menu) that asked has finished.
    if (m_registry && &m_registry->current() != this)
        return;
    // The window may be destroyed before the posted call runs; the QPointer is then null and the
    // message is dropped.
    MainThread::post([window = QPointer<Workspace>(this), message] {
        if (window)
            window->presentError(message);
    });
}
