#pragma once

#include "Views/PaneColours.h"
#include "Core/Panes/EditorGroup.h"
#include "Views/EditorArea/PaneContent.h"

#include <QPointer>
#include <QWidget>

class EditorSession;
class DiffView;
class DocumentPreviewView;
class EmptyPaneView;
class WelcomeView;
class PaneBorderView;
class PaneSearchOverlay;
class PaneSplitter;
class QVBoxLayout;
class TabStripView;
class Workspace;

// One editor pane: its tab strip over what its selected tab calls for. A document's text is
// the pane's editor session's own view, hosted here while the pane shows it; switching tabs
// swaps the hosted view, and a session that moves to another pane takes its view along.
class EditorPaneView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumPaneWidth = 220;
    static constexpr int minimumPaneHeight = 120;
    // Each side of the text beside its preview.
    static constexpr int minimumSideWidth = 160;

    explicit EditorPaneView(Workspace &workspace, QWidget *parent = nullptr);
    ~EditorPaneView() override;

    // Brings the pane up to date. `marksActive` draws the active pane's border (the window has
    // more than one pane and this one is active).
    void configure(const EditorGroup &group, qsizetype groupIndex, bool isActive, bool marksActive,
                   const PaneColours &theme);

    const QUuid &groupID() const { return m_group.id; }
    qsizetype groupIndex() const { return m_groupIndex; }
    PaneContent::Kind contentKind() const { return m_kind; }
    TabStripView *tabStrip() const { return m_strip; }
    EmptyPaneView *emptyPane() const { return m_empty; }
    // The welcome screen, once the pane has shown it.
    WelcomeView *welcome() const;
    // The find box over the pane, while it is shown.
    PaneSearchOverlay *searchOverlay() const;
    bool isMarkedActive() const;
    // The session whose view the pane hosts, if it hosts one.
    EditorSession *hostedSession() const;
    // The document's preview the pane shows, alone or beside the text.
    DocumentPreviewView *preview() const;

private:
    void showContent(PaneContent::Kind kind, QWidget *content);
    // Puts the session's view into `into` (the content area or the side-by-side split).
    static bool stillShows(const Workspace &workspace, const QUuid &paneID, const QUuid &documentID);
    void host(EditorDocument &document, QWidget *into);
    void unhost();
    // The preview of `content`: kept while the pane stays in its mode (side by side, also for
    // another document), else made afresh, so a preview always opens at the editor's place.
    DocumentPreviewView *previewOf(const PaneContent &content);
    static void drop(QPointer<DocumentPreviewView> &preview);
    // The diff view of `document`, made afresh for another document.
    QWidget *diffOf(EditorDocument &document);
    void showSearch(bool shows);

    Workspace &m_workspace;
    EditorGroup m_group;
    qsizetype m_groupIndex = -1;
    PaneContent::Kind m_kind = PaneContent::Kind::empty;
    PaneColours m_theme;
    TabStripView *m_strip;
    QWidget *m_divider;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    EmptyPaneView *m_empty;
    QPointer<DocumentPreviewView> m_preview;
    PaneSplitter *m_sideBySide;
    QPointer<DocumentPreviewView> m_sidePreview;
    QPointer<DiffView> m_diff;
    QPointer<WelcomeView> m_welcome;
    QUuid m_diffDocumentID;
    PaneSearchOverlay *m_search = nullptr;
    PaneBorderView *m_border;
    QPointer<EditorSession> m_hostedSession;
    QPointer<QWidget> m_hostedView;
};
