#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class EditorDocument;

// A window's open documents by id, and by the canonical paths of their files, kept as the list
// changes: finding a document, or the one that holds a file, walks no list and asks the file
// system about no document but those whose file changed since the last lookup. Opening a
// thousand files at once costs a thousand lookups, not a million. Main thread only.
class DocumentIndex {
public:
    // `context` outlives the index's watch of each document's file (the window's model).
    explicit DocumentIndex(QObject &context) : m_context(context) {}
    DocumentIndex(const DocumentIndex &) = delete;
    DocumentIndex &operator=(const DocumentIndex &) = delete;
    ~DocumentIndex();

    // The documents the window holds now, in its order.
    void reset(const QList<EditorDocument *> &documents);
    // One more document after the others: the same as a reset with it appended, without the
    // walk of the others.
    void append(EditorDocument *document);

    EditorDocument *document(const QUuid &id) const { return m_byID.value(id); }
    // The first document, in the window's order, whose file has the canonical path `path`.
    EditorDocument *documentAt(const QString &canonicalPath) const;

private:
    struct Entry {
        qsizetype position = 0;
        quint64 stamp = 0;
        // The canonical path it is filed under; none while it is to be found again.
        std::optional<QString> canonical;
        QMetaObject::Connection watch;
    };
    void watch(EditorDocument *document, qsizetype position);
    void noteFileChanged(EditorDocument *document);
    // Files the documents whose file changed, or that are new, under their canonical paths.
    void fileChanged() const;

    QObject &m_context;
    quint64 m_stamp = 0;
    QHash<QUuid, EditorDocument *> m_byID;
    mutable QHash<EditorDocument *, Entry> m_entries;
    mutable QMultiHash<QString, EditorDocument *> m_byPath;
    mutable QSet<EditorDocument *> m_changed;
};
