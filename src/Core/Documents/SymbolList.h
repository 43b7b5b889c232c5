#pragma once

#include "Core/Documents/DocumentSymbol.h"
#include "Core/Documents/SymbolRefresh.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

class EditorDocument;
class QTimer;
class TextChangeDebounce;

// The symbols of a window's active document, computed away from the main thread: afresh when
// asked, a moment after the panes change, and once typing pauses. The window tells it which
// document is active and in which pane. Main thread only.
class SymbolList : public QObject {
    Q_OBJECT

public:
    // Typing refreshes the list once it has paused this long.
    static constexpr int refreshDelayMs = 1200;
    // Pane operations refresh the list this long after, once the pane they show is drawn.
    static constexpr int paneRefreshDelayMs = 30;

    explicit SymbolList(QObject *parent = nullptr);

    const QList<DocumentSymbol> &list() const { return m_list; }

    // The document whose symbols are listed, and the pane it is active in.
    EditorDocument *activeDocument() const { return m_activeDocument; }
    const QUuid &activePaneID() const { return m_activePaneID; }
    void setActiveDocument(EditorDocument *document, const QUuid &paneID);

    // Recomputes the list of the active document away from the main thread.
    void refresh();
    // Refreshes once the pane just shown has been painted: copying a large text for the run
    // must not hold up that frame, and operations in quick succession (stepping through tabs)
    // copy it once.
    void refreshSoon();
    // Whether such a refresh still waits for its delay to pass.
    bool isRefreshSoonPending() const;
    // Where runs go; tests replace it to decide when each run finishes.
    void setRunner(SymbolRefresh::Runner runner) { m_runner = std::move(runner); }

signals:
    void listChanged();
    // Another document or pane became the active one.
    void activeDocumentChanged();
    // After any change of the list.
    void changed();

private:
    void setList(const QList<DocumentSymbol> &symbols);
    // Edits further down a large text than the extraction reads leave the list as it is.
    void refreshAfterTyping();

    QList<DocumentSymbol> m_list;
    QPointer<EditorDocument> m_activeDocument;
    QUuid m_activePaneID;
    SymbolRefresh m_refresh;
    SymbolRefresh::Runner m_runner = SymbolRefresh::defaultRunner();
    TextChangeDebounce *m_typingDebounce;
    QTimer *m_paneDelay = nullptr;
};
