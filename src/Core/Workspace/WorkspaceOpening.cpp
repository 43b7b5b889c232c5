/*
 * Turns a URL, a request for a blank buffer or a plug-in's text into a tab of the active pane. The
 * open method first diverts vaults, folders and workspace files, then shows a document this window
 * already holds, and then asks its questions before reading. Small files are read at once and
 * larger ones in the background, and both routes end in finishOpening. New documents go through
 * adopt, which lists them, places their tab and hooks up their signals.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/TextFiles/FileKind.h"
#include "Core/Window/FilePanelPresenter.h"
#include "Platform/FilePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

// How documents enter a window: new untitled buffers, files by URL (with the questions before
// a file that does not look like text or is large), batches from outside the window, the Open
// panel, and the window's own read-only buffers.

namespace {

// Shared by all windows of the process and empty until setVaultOpener is called, so open tests it
// before calling.
std::function<void(const QUrl &)> vaultOpener;

// Gives an empty name for a URL whose path ends in a slash.
QString nameOf(const QUrl &url)
{
    return url.fileName();
}

} // namespace

// Replaces the opener for every window at once. Passing an empty function makes open report vaults
// as an error again.
void Workspace::setVaultOpener(std::function<void(const QUrl &vault)> opener)
{
    vaultOpener = std::move(opener);
}

bool Workspace::isVaultFile(const QString &path)
{
    // Looks at the path alone, without touching the disk, so a missing item or a folder with this
    // suffix counts too. The suffix is what follows the last dot: “a.b.HalvenorVault” matches.
    return QFileInfo(path).suffix().compare(QLatin1String("halvenorvault"), Qt::CaseInsensitive) == 0;
}

void Workspace::adopt(EditorDocument *document)
{
    // The document comes to the front of the active pane, where the welcome screen would
    // cover it.
    if (m_isShowingWelcome)
        setShowingWelcome(false);
    // The document is listed before its tab is placed, because panes hold ids and a published id
    // has to lead back to a document.
    appendDocument(document);
    insert(document->id(), activeGroupIndex(), std::nullopt);
    observe(*document);
}

EditorDocument *Workspace::newDocument(const std::optional<LanguageDefinition> &language)
{
    // The counter is shared with openVirtual, so the numbers given to untitled buffers can have
    // gaps.
    ++untitledCounter;
    auto *document = new EditorDocument(QUuid::createUuid(), untitledCounter, language, DocumentOrigin::editable());
    adopt(document);
    return document;
}

// Returns the document now shown, or null. Null is not always a failure: a vault, folder or
// workspace file that was handed on, and a question answered with Cancel, give null too.
EditorDocument *Workspace::open(const QUrl &url)
{
    if (isVaultFile(url.path())) {
        if (vaultOpener)
            vaultOpener(url);
        else
            presentError(QStringLiteral("“%1” is a vault, and vaults cannot be opened in this version of Halvenor.")
                             .arg(nameOf(url)));
        return nullptr;
    }
    if (m_isShowingWelcome)
        setShowingWelcome(false);

    // From here on target replaces url, so that the checks, the search for an open document and
    // the remembered location agree on the resolved place.
    const QUrl target = m_bookmarks.resolving(url);
    const QFileInfo item(target.toLocalFile());
    if (!target.isLocalFile() || !item.exists()) {
        presentError(QStringLiteral("The file “%1” could not be found.").arg(nameOf(target)));
        return nullptr;
    }
    if (item.isDir()) {
        m_folders->applyFolderRoot(target, true);
        return nullptr;
    }
    if (WindowFolders::isWorkspaceFile(item.filePath())) {
        m_folders->readWorkspace(target, true);
        return nullptr;
    }
    // Comes before the questions, so returning to an open file asks nothing. It also skips
    // finishOpening, so the recent files are not touched.
    if (EditorDocument *shown = openDocument(target)) {
        showInActivePane(*shown);
        return shown;
    }
    // Only a regular file is read as text. A pipe, socket or device goes straight to the read,
    // which refuses it at once with its reason: no question about something never opened.
    if (item.isFile()
        && (!confirmOpeningIfNotText(target) || !confirmOpeningIfLarge(target) || !confirmOpeningBesideOtherWindows(target)))
        return nullptr;

    // The document returned here may still be loading, and a read error reaches the user later
    // through loadFailed. A file of exactly the threshold size is still read at once.
    if (item.isFile() && item.size() > backgroundReadThreshold)
        return openInBackground(target);
    std::expected<std::unique_ptr<EditorDocument>, TextFileError> opened = EditorDocument::open(target, QUuid::createUuid());
    if (!opened) {
        presentOpeningError(target, opened.error());
        return nullptr;
    }
    // The workspace works with raw pointers, so the unique_ptr has to let go here. Otherwise it
    // would delete the document when this method returns.
    EditorDocument *document = opened->release();
    adopt(document);
    finishOpening(*document, std::nullopt);
    return document;
}

// Puts the tab in the pane before the text has arrived, and leaves the rest of the opening to the
// two signals.
EditorDocument *Workspace::openInBackground(const QUrl &url)
{
    EditorDocument *document = EditorDocument::openInBackground(url, QUuid::createUuid()).release();
    adopt(document);
    connect(document, &EditorDocument::loadFailed, this,
            [this, document](const TextFileError &error) { finishOpening(*document, error); });
    // The document may have left the window while it loaded. The list is searched by address, so
    // the pointer is not followed until the document is known to be there.
    connect(document, &EditorDocument::loadingChanged, this, [this, document] {
        if (m_documents.contains(document))
            finishOpening(*document, std::nullopt);
    });
    return document;
}

// The document must have a URL, as it is dereferenced unchecked on both paths.
void Workspace::finishOpening(EditorDocument &document, const std::optional<TextFileError> &failure)
{
    if (failure) {
        // Copied before forget, after which the document can no longer be relied on to supply it.
        const QUrl url = *document.url();
        forget(document);
        presentOpeningError(url, *failure);
        return;
    }
    // The bookmark and the agent event are noted per file, inside a batch as well.
    m_bookmarks.remember(*document.url());
    m_agent->noteFileEvent(AgentTrigger::fileOpened, document);
    // Within a batch of many files this is done once, at its end: each is a walk of the pane,
    // a write of the recent files and a look at the symbols.
    if (ExternalOpeningQueue::Batch *batch = m_externalOpening->currentBatch()) {
        batch->recentFiles << *document.url();
        // Overwritten by each file, so the batch ends up with the one that finished last.
        batch->lastOpened = &document;
        return;
    }
    discardEmptyUntitledDocument(document);
    AppSettings::shared().noteRecentFile(*document.url());
    m_symbols->refresh();
}

void Workspace::presentOpeningError(const QUrl &url, const TextFileError &error)
{
    // Both values go into one arg call. With two chained calls, a file name containing “%2” would
    // itself be filled in.
    presentError(QStringLiteral("Could not open “%1”.\n%2").arg(nameOf(url), error.message));
}

// Tries the document's own folder, then the window's folder root, then the home folder. An
// untitled document has no URL and falls through to the second.
QString Workspace::panelFolder(const EditorDocument *document) const
{
    if (document && document->url())
        return QFileInfo(FilePaths::localPath(*document->url())).absolutePath();
    if (const std::optional<QUrl> root = m_folders->folderRoot())
        return FilePaths::localPath(*root);
    return QDir::homePath();
}

void Workspace::openPanel()
{
    // Each file passes through open separately, so refusing one still lets the rest open.
    const QList<QUrl> chosen = m_filePanels.chooseFilesToOpen({QStringLiteral("Open one or more files"), panelFolder(activeDocument())});
    for (const QUrl &url : chosen)
        open(url);
}

void Workspace::showInActivePane(EditorDocument &document)
{
    if (m_isShowingWelcome)
        setShowingWelcome(false);
    // Adds a tab to the active pane even if another pane already holds the document, whereas
    // select would go to that other pane.
    clone(document.id(), activeGroupIndex());
    m_symbols->refresh();
}

bool Workspace::confirmOpeningIfNotText(const QUrl &url)
{
    const QString path = url.toLocalFile();
    // The name decides if it can, and the start of the contents is read just for names of unknown
    // kind. If that does not settle it either, the file opens without a question.
    FileKind::Kind kind = FileKind::named(nameOf(url));
    if (kind == FileKind::unknown)
        kind = FileKind::contents(path, FileKind::sniffLimit);
    if (kind != FileKind::binary)
        return true;
    // The answer is the index of the chosen button, so anything but 0 counts as a refusal.
    return ask(Alert{Alert::Style::warning, QStringLiteral("“%1” does not look like text").arg(nameOf(url)),
                     QStringLiteral("It will open as unreadable characters, and saving it would replace the file with those characters."),
                     {QStringLiteral("Open Anyway"), QStringLiteral("Cancel")}})
        == 0;
}

bool Workspace::confirmOpeningIfLarge(const QUrl &url)
{
    const qint64 size = QFileInfo(url.toLocalFile()).size();
    if (size <= largeFileThreshold)
        return true;
    // SI units count in thousands: 1,500,000,000 bytes read as 1.5 GB, not 1.4 GiB.
    const QString shownSize = QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat);
    return ask(Alert{Alert::Style::warning, QStringLiteral("This file is large"),
                     QStringLiteral("“%1” is %2. Opening it may take a while.").arg(nameOf(url), shownSize),
                     {QStringLiteral("Open Anyway"), QStringLiteral("Cancel")}})
        == 0;
}

bool Workspace::confirmOpeningBesideOtherWindows(const QUrl &url)
{
    if (!m_registry)
        return true;
    for (const WorkspaceRegistry::Entry &entry : m_registry->entries()) {
        // Entries do not keep their windows alive. The lock does so while the question is on
        // screen.
        const std::shared_ptr<Workspace> other = entry.workspace.lock();
        if (!other || other.get() == this || !other->openDocument(url))
            continue;
        // Returns from within the loop, so a file open in several other windows raises one
        // question.
        return ask(Alert{Alert::Style::warning, QStringLiteral("“%1” is already open in another window.").arg(nameOf(url)),
                         QStringLiteral("Each window keeps its own copy. What one of them saves shows up in the other as a change on disk."),
                         {QStringLiteral("Open Anyway"), QStringLiteral("Cancel")}})
            == 0;
    }
    return true;
}

// Removes blank, unmodified untitled buffers from the pane that holds the kept document. Virtual
// buffers are spared even when empty.
void Workspace::discardEmptyUntitledDocument(EditorDocument &keeping)
{
    if (m_documents.size() < 2)
        return;
    const std::optional<qsizetype> index = groupIndex(keeping.id());
    if (!index)
        return;
    // Gathered first and forgotten afterwards, so that the walk is over before forget changes the
    // window's documents.
    QList<EditorDocument *> discarded;
    for (EditorDocument *document : documents(m_groups.at(*index)))
        if (document != &keeping && document->isUntitled() && !document->origin().isVirtual() && !document->isDirty()
            && document->textStorage().length() == 0)
            discarded << document;
    for (EditorDocument *document : std::as_const(discarded))
        forget(*document);
}

std::expected<EditorDocument *, Workspace::VirtualError> Workspace::openVirtual(const VirtualSource &source,
                                                                              const QString &name, const QString &text,
                                                                              const std::optional<LanguageDefinition> &language)
{
    // Checked before anything is changed, so a refused text leaves an existing buffer as it was.
    // The size counts UTF-16 units, and a text of exactly the limit passes.
    if (text.size() > VirtualError::lengthLimit)
        return std::unexpected(VirtualError{text.size()});
    for (EditorDocument *document : std::as_const(m_documents)) {
        // Plug-in, presentation and key together identify a buffer. A second call with the same
        // three refills the open buffer instead of adding a tab.
        const std::optional<VirtualSource> &held = document->origin().virtualSource();
        if (!held || held->pluginID != source.pluginID || held->presentation != source.presentation || held->key != source.key)
            continue;
        document->updateVirtualSource(source);
        document->setCustomName(name);
        // Without a language, the buffer keeps the one it has.
        if (language)
            document->setLanguage(*language);
        document->replaceVirtualText(text);
        showInActivePane(*document);
        return document;
    }
    ++untitledCounter;
    auto *document = new EditorDocument(QUuid::createUuid(), untitledCounter, language, DocumentOrigin::makeVirtual(source));
    document->setCustomName(name);
    // Filled before adopt, so the tab does not appear with an empty buffer.
    document->replaceVirtualText(text);
    adopt(document);
    discardEmptyUntitledDocument(*document);
    return document;
}
