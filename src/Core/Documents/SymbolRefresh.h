#pragma once

#include "Core/Documents/DocumentSymbol.h"
#include "Core/Languages/LanguageDefinition.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

class TextCopy;
class TextStorage;

#include <functional>
#include <memory>
#include <optional>

// The bookkeeping of a window's background symbol runs. Each run is tagged with a generation
// and the id of the document it read; only the newest run's result is taken, and only while
// that document is still the active one, so a slow run for one document can never fill the
// list of another.
class SymbolRefresh {
public:
    using Extractor = std::function<QList<DocumentSymbol>(QStringView text, const LanguageDefinition &language)>;
    // Runs a job away from the main thread.
    using Runner = std::function<void(std::function<void()> job)>;

    // What a run reads: the document, the language whose patterns it matches, and the
    // revision of the document's last edit within the part the extraction reads.
    struct Source {
        QUuid documentID;
        QString languageID;
        qint64 headRevision = 0;
        bool operator==(const Source &) const = default;
    };

    struct Ticket {
        quint64 generation = 0;
        Source source;
    };

    // The extraction is in a layer above this one; the application installs it at start-up.
    // Without one, every document has no symbols.
    static void setExtractor(Extractor extractor);
    // How much of a text the extraction reads; a run copies no more than this, so a large
    // file's run does not copy the whole of it on the main thread.
    static constexpr qsizetype textLimit = 2'000'000;
    // A copy of the start of `text` that the extraction reads.
    static std::shared_ptr<const TextCopy> extractedPart(const TextStorage &text);
    static QList<DocumentSymbol> extract(QStringView text, const LanguageDefinition &language);

    // The pool of worker threads unless a test replaces it.
    static Runner defaultRunner();

    // Starts a new run; every earlier ticket is stale from now on.
    Ticket begin(const Source &source);
    // Makes every outstanding ticket stale (the list was emptied).
    void invalidate() { ++m_generation; }
    // Whether a finished run's result may be shown now that `activeDocumentID` is active.
    bool accepts(const Ticket &ticket, const std::optional<QUuid> &activeDocumentID) const;
    // The accepted run's list is the one shown.
    void noteShown(const Ticket &ticket) { m_shown = ticket; }
    // Whether the list shown is the one a run over `source` would give, with no other run
    // begun since: typing further down a large text than the extraction reads changes nothing.
    bool isShowing(const Source &source) const;

private:
    quint64 m_generation = 0;
    std::optional<Ticket> m_shown;
};
