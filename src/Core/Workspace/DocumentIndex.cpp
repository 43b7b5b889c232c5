/*
 * Keeps documents indexed by id and by canonical path. Each document has one entry with its list
 * position, its url connection and its path once known. A url change only drops the path and marks
 * the document; the new path is worked out when documentAt() next needs it, so several changes
 * between two lookups cost one computation.
 */
#include "Core/Workspace/DocumentIndex.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Find/PathKey.h"

DocumentIndex::~DocumentIndex()
{
    // The connected lambdas hold this index's address, so none may outlast it.
    for (const Entry &entry : std::as_const(m_entries))
        QObject::disconnect(entry.watch);
}

void DocumentIndex::reset(const QList<EditorDocument *> &documents)
{
    // Entries are kept in place and stamped; the ones left unstamped are of documents gone.
    ++m_stamp;
    m_byID.clear();
    m_byID.reserve(documents.size());
    for (qsizetype position = 0; position < documents.size(); ++position) {
        EditorDocument *document = documents.at(position);
        if (const auto kept = m_entries.find(document); kept == m_entries.end())
            watch(document, position);
        else if (kept->stamp != m_stamp)
            kept->position = position;
        m_entries.find(document)->stamp = m_stamp;
        // The first of two documents with one id is the one found, as a walk of the list finds it.
        if (!m_byID.contains(document->id()))
            m_byID.insert(document->id(), document);
    }
    m_entries.removeIf([this](const QHash<EditorDocument *, Entry>::iterator &entry) {
        if (entry->stamp == m_stamp)
            return false;
        // Only the pointer's value is used in this cleanup, never the document behind it, which
        // may already be deleted.
        QObject::disconnect(entry->watch);
        if (entry->canonical)
            m_byPath.remove(*entry->canonical, entry.key());
        m_changed.remove(entry.key());
        return true;
    });
}

void DocumentIndex::append(EditorDocument *document)
{
    if (m_entries.contains(document)) {
        // Held twice: only a full reset keeps the order right.
        QList<EditorDocument *> documents(m_entries.size() + 1, nullptr);
        for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry)
            documents[entry->position] = entry.key();
        documents.last() = document;
        documents.removeAll(nullptr);
        reset(documents);
        return;
    }
    watch(document, m_entries.size());
    if (!m_byID.contains(document->id()))
        m_byID.insert(document->id(), document);
}

void DocumentIndex::watch(EditorDocument *document, qsizetype position)
{
    Entry entry;
    entry.position = position;
    entry.stamp = m_stamp;
    // The slot is a lambda, so the kept handle is what lets one document's connection be cut
    // later.
    entry.watch = QObject::connect(document, &EditorDocument::urlChanged, &m_context,
                                   [this, document] { noteFileChanged(document); });
    m_entries.insert(document, std::move(entry));
    // A new document counts as changed, so the next lookup files its path.
    m_changed.insert(document);
}

void DocumentIndex::noteFileChanged(EditorDocument *document)
{
    const auto entry = m_entries.find(document);
    if (entry == m_entries.end())
        return;
    // The entry is the record of which path the document is filed under, so the pair must go
    // before that path is cleared.
    if (entry->canonical)
        m_byPath.remove(*entry->canonical, document);
    entry->canonical.reset();
    m_changed.insert(document);
}

void DocumentIndex::fileChanged() const
{
    for (EditorDocument *document : std::as_const(m_changed)) {
        const auto entry = m_entries.find(document);
        // A document without a url gets no path and leaves the marked set below; its next url
        // change marks it again.
        if (entry == m_entries.end() || !document->url())
            continue;
        if (entry->canonical)
            m_byPath.remove(*entry->canonical, document);
        entry->canonical = PathKey::canonicalPath(*document->url());
        m_byPath.insert(*entry->canonical, document);
    }
    m_changed.clear();
}

EditorDocument *DocumentIndex::documentAt(const QString &canonicalPath) const
{
    fileChanged();
    EditorDocument *first = nullptr;
    qsizetype firstPosition = 0;
    // Equal keys lie next to each other but not in list order, so all of them are compared and the
    // lowest position wins: of positions 4 and 1, the document at 1 is returned.
    for (auto found = m_byPath.constFind(canonicalPath); found != m_byPath.cend() && found.key() == canonicalPath; ++found) {
        const qsizetype position = m_entries.constFind(found.value())->position;
        if (!first || position < firstPosition) {
            first = found.value();
            firstPosition = position;
        }
    }
    return first;
}
