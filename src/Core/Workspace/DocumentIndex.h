#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

class EditorDocument;

// A window's open documents by id, and the canonical paths of their files, kept as the list
// changes: finding a document, or the one that holds a file, then walks no list of ids and asks
// the file system about no document but the one looked for. Opening a thousand files at once
// costs a thousand lookups, not a million. Main thread only.
class DocumentIndex {
public:
    // The documents the window holds now, in its order.
    void reset(const QList<EditorDocument *> &documents);

    EditorDocument *document(const QUuid &id) const { return m_byID.value(id); }
    // The first document, in the window's order, whose file has the canonical path `path`.
    EditorDocument *documentAt(const QString &canonicalPath) const;

private:
    // A document's file as last seen, with its canonical path: asked again only when the
    // document's file changes.
    struct KnownPath {
        QUrl url;
        QString canonical;
    };
    const QString &canonicalPathOf(const EditorDocument &document) const;

    QList<EditorDocument *> m_documents;
    QHash<QUuid, EditorDocument *> m_byID;
    mutable QHash<const EditorDocument *, KnownPath> m_paths;
};
