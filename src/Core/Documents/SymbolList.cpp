/*
 * Keeps a list of symbols in step with the active document. A refresh copies the start of the text
 * on the calling thread, extracts symbols through the runner, and posts the result back to the
 * main thread, where its ticket decides whether it replaces the list. Typing and delayed requests
 * both end in refresh(), and a newer run supersedes one still under way. Changing the active
 * document starts no run by itself.
 */
#include "Core/Documents/SymbolList.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/TextChangeDebounce.h"
#include "Platform/MainThread.h"
#include "Platform/NotificationHub.h"
#include "Text/TextCopy.h"

#include <QTimer>

namespace {

// What a symbol run over the document would read.
SymbolRefresh::Source symbolRunSource(const EditorDocument &document)
{
    return {document.id(), document.language().id, document.headEditRevision()};
}

} // namespace

SymbolList::SymbolList(QObject *parent)
    : QObject(parent), m_typingDebounce(new TextChangeDebounce(refreshDelayMs, 0, [this] { refreshAfterTyping(); }, this))
{
    // Edits in any window restart the timer of every window; each then works on its own.
    connect(&NotificationHub::shared(), &NotificationHub::documentTextChanged, m_typingDebounce,
            &TextChangeDebounce::poke);
}

void SymbolList::setList(const QList<DocumentSymbol> &symbols)
{
    m_list = symbols;
    emit listChanged();
    emit changed();
}

void SymbolList::setActiveDocument(EditorDocument *document, const QUuid &paneID)
{
    if (m_activeDocument == document && m_activePaneID == paneID)
        return;
    m_activeDocument = document;
    m_activePaneID = paneID;
    emit activeDocumentChanged();
}

void SymbolList::refreshAfterTyping()
{
    // A run still under way does not count as shown, so typing then begins another; with no active
    // document, refresh() empties the list.
    if (!m_activeDocument || !m_refresh.isShowing(symbolRunSource(*m_activeDocument)))
        refresh();
}

void SymbolList::refresh()
{
    EditorDocument *document = m_activeDocument;
    if (!document) {
        // Without this, a run still under way could refill the emptied list if its document became
        // active again before it landed.
        m_refresh.invalidate();
        setList({});
        return;
    }
    const SymbolRefresh::Ticket ticket = m_refresh.begin(symbolRunSource(*document));
    // The captures are evaluated here, so the text is copied before the job leaves this thread;
    // `self` is only tested once back on the main thread.
    m_runner([self = QPointer<SymbolList>(this), ticket, text = SymbolRefresh::extractedPart(document->textStorage()),
              language = document->language()] {
        QList<DocumentSymbol> symbols = SymbolRefresh::extract(text->view(), language);
        MainThread::post([self, ticket, symbols = std::move(symbols)] {
            if (!self)
                return;
            EditorDocument *active = self->m_activeDocument;
            const std::optional<QUuid> activeID = active ? std::optional(active->id()) : std::nullopt;
            if (self->m_refresh.accepts(ticket, activeID)) {
                self->m_refresh.noteShown(ticket);
                self->setList(symbols);
            }
        });
    });
}

void SymbolList::refreshSoon()
{
    if (!m_paneDelay) {
        m_paneDelay = new QTimer(this);
        m_paneDelay->setSingleShot(true);
        m_paneDelay->setInterval(paneRefreshDelayMs);
        connect(m_paneDelay, &QTimer::timeout, this, &SymbolList::refresh);
    }
    // Starting a running timer begins its delay again: calls at 0, 20 and 40 ms give one refresh
    // at about 70 ms.
    m_paneDelay->start();
}

bool SymbolList::isRefreshSoonPending() const
{
    return m_paneDelay && m_paneDelay->isActive();
}
