#include "Core/Workspace/Workspace.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTimer>

// Outside writers and changes on disk: clean documents follow their files silently, modified
// ones ask before the buffer is replaced.

void Workspace::noteExternalWriter(ExternalWriter writer, bool isActive)
{
    if (isActive)
        externalWriters.insert(writer);
    else
        externalWriters.remove(writer);
    const bool wanted = !externalWriters.isEmpty();
    if (wanted == (externalChangeTimer != nullptr))
        return;
    if (wanted) {
        externalChangeTimer = new QTimer(this);
        externalChangeTimer->setInterval(externalChangeIntervalMs);
        // Coarse: the reload may come a little late, and the timer wakes no one for precision.
        externalChangeTimer->setTimerType(Qt::CoarseTimer);
        connect(externalChangeTimer, &QTimer::timeout, this, &Workspace::reloadCleanDocumentsChangedOnDisk);
        externalChangeTimer->start();
        return;
    }
    delete externalChangeTimer;
    externalChangeTimer = nullptr;
}

bool Workspace::fileChangedOnDisk(const EditorDocument &document)
{
    return document.url() && document.hasExternalChanges() && QFileInfo::exists(document.url()->toLocalFile());
}

std::expected<void, TextFileError> Workspace::reload(EditorDocument &document)
{
    std::expected<void, TextFileError> reloaded = document.reloadFromDisk();
    // The text changed without an edit, so no edit notice restarts the symbol timer (nor
    // postpones any window's backup): the active document's symbols are read again here.
    if (reloaded && &document == activeDocument())
        m_symbols->refresh();
    return reloaded;
}

void Workspace::reloadCleanDocumentsChangedOnDisk()
{
    // A reload that fails leaves the document as it was, to be tried again next time.
    for (EditorDocument *document : QList<EditorDocument *>(m_documents))
        if (!document->isDirty() && fileChangedOnDisk(*document))
            (void)reload(*document);
}

void Workspace::checkForExternalChanges()
{
    // The questions below are modal: the application may become active again while one is
    // open, and that must not start a second round over the same documents.
    if (m_isCheckingExternalChanges)
        return;
    QScopedValueRollback checking(m_isCheckingExternalChanges, true);
    reloadCleanDocumentsChangedOnDisk();
    for (QPointer<EditorDocument> document : QList<EditorDocument *>(m_documents)) {
        // An answer may have closed documents or changed the file again meanwhile. A clean
        // document still changed is one whose file could not be read: it has no changes to lose,
        // and the next round reads it again.
        if (!document || !m_documents.contains(document) || !document->isDirty() || !fileChangedOnDisk(*document))
            continue;
        const int answer = ask(Alert{Alert::Style::warning,
                                     QStringLiteral("“%1” changed on disk.").arg(document->displayName()),
                                     QStringLiteral("This tab has unsaved changes. Reload and discard them?"),
                                     {QStringLiteral("Reload"), QStringLiteral("Keep Mine")}});
        if (!document)
            continue;
        // A reload that fails leaves the buffer as it was; the next activation asks again.
        if (answer == 0)
            (void)reload(*document);
        else
            document->acknowledgeExternalChanges();
    }
}
