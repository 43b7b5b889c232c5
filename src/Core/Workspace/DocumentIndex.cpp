#include "Core/Workspace/DocumentIndex.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Find/PathKey.h"

#include <QSet>

void DocumentIndex::reset(const QList<EditorDocument *> &documents)
{
    m_documents = documents;
    m_byID.clear();
    m_byID.reserve(documents.size());
    // The first of two documents with one id is the one found, as a walk of the list finds it.
    for (auto document = documents.crbegin(); document != documents.crend(); ++document)
        m_byID.insert((*document)->id(), *document);
    const QSet<const EditorDocument *> held(documents.cbegin(), documents.cend());
    m_paths.removeIf([&held](const auto &entry) { return !held.contains(entry.key()); });
}

EditorDocument *DocumentIndex::documentAt(const QString &canonicalPath) const
{
    for (EditorDocument *document : m_documents)
        if (document->url() && canonicalPathOf(*document) == canonicalPath)
            return document;
    return nullptr;
}

const QString &DocumentIndex::canonicalPathOf(const EditorDocument &document) const
{
    KnownPath &known = m_paths[&document];
    if (known.canonical.isEmpty() || known.url != *document.url())
        known = KnownPath{*document.url(), PathKey::canonicalPath(*document.url())};
    return known.canonical;
}
