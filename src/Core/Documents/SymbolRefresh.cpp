/*
 * Numbers symbol runs so that a late result can be told from a current one, and holds the one
 * extractor that all instances share. begin() issues a ticket, accepts() tests it when the run
 * ends, and isShowing() compares the ticket last noted as shown with a new source.
 */
#include "Core/Documents/SymbolRefresh.h"

#include "Core/Documents/EditorDocument.h"
#include "Text/TextCopy.h"
#include "Text/TextStorage.h"

#include <QRunnable>
#include <QThreadPool>

static_assert(SymbolRefresh::textLimit <= EditorDocument::headLength,
              "an edit past the document's head must leave the extracted part as it was");

namespace {

SymbolRefresh::Extractor &installedExtractor()
{
    static SymbolRefresh::Extractor extractor;
    return extractor;
}

} // namespace

void SymbolRefresh::setExtractor(Extractor extractor)
{
    installedExtractor() = std::move(extractor);
}

QList<DocumentSymbol> SymbolRefresh::extract(QStringView text, const LanguageDefinition &language)
{
    const Extractor &extractor = installedExtractor();
    return extractor ? extractor(text, language) : QList<DocumentSymbol>();
}

std::shared_ptr<const TextCopy> SymbolRefresh::extractedPart(const TextStorage &text)
{
    return TextCopy::of(text, {0, textLimit});
}

SymbolRefresh::Runner SymbolRefresh::defaultRunner()
{
    return [](std::function<void()> job) {
        QThreadPool::globalInstance()->start(QRunnable::create(std::move(job)));
    };
}

SymbolRefresh::Ticket SymbolRefresh::begin(const Source &source)
{
    return Ticket{++m_generation, source};
}

bool SymbolRefresh::accepts(const Ticket &ticket, const std::optional<QUuid> &activeDocumentID) const
{
    // With tickets 4 and 5 begun, 4 is refused even for the same document. An empty id equals no
    // ticket's, so nothing is accepted without an active document.
    return ticket.generation == m_generation && activeDocumentID == ticket.source.documentID;
}

bool SymbolRefresh::isShowing(const Source &source) const
{
    // The generation is compared too, so after begin() or invalidate() the answer is false even
    // for an equal source.
    return m_shown && m_shown->generation == m_generation && m_shown->source == source;
}
