#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class DiffRowsView;
class DiffViewHeader;
class EditorDocument;
class QFrame;
class Workspace;

// Shows a diff document (one holding unified-diff text) side by side: the old file on the
// left, the new one on the right (see `DiffRowsView`). When the plug-in that made the document
// takes merges of it, a header steps through the change blocks and merges the current one, and
// each block's first row carries its own merge arrows. The view never edits the document: a
// plug-in that merges rewrites its files and the document's text, and the view follows the text.
class DiffView : public QWidget {
    Q_OBJECT

public:
    // How merges reach the plug-in that made the diff. Without `isOffered`, none are offered.
    struct Merging {
        std::function<bool()> isOffered;
        // Merges `block`: "left" replaces it in the left file with the right file's version,
        // "right" the reverse. A failure comes back as the text to show the user.
        std::function<std::optional<QString>(qsizetype block, const QString &direction)> merge;
    };

    // Failures of merges are shown through `workspace`.
    DiffView(EditorDocument &document, Workspace &workspace, QWidget *parent = nullptr);

    void setMerging(Merging merging);
    bool offersMerges() const;

    // The current change block, counted from 0. Setting it scrolls its first row to the middle.
    qsizetype current() const { return m_current; }
    void setCurrent(qsizetype block);
    qsizetype blockCount() const;

    DiffRowsView &list() const { return *m_list; }
    DiffViewHeader &header() const { return *m_header; }

    // Merges the current block in `direction`, when merges are offered.
    void merge(const QString &direction);

private:
    // Reads the rows again when the text differs from the one last read.
    void reparse();
    void scheduleReparse();
    void applySettings();
    void refreshHeader();
    void mergeBlock(qsizetype block, const QString &direction);

    QPointer<EditorDocument> m_document;
    Workspace &m_workspace;
    Merging m_merging;
    DiffViewHeader *m_header;
    QFrame *m_divider;
    DiffRowsView *m_list;
    QString m_seenText;
    bool m_hasRead = false;
    bool m_reparseScheduled = false;
    qsizetype m_current = 0;
};
