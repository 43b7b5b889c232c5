#include "Views/EditorArea/EditorPaneView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSession.h"
#include "Editor/GutterView.h"
#include "Platform/MainThread.h"
#include "Views/DiffView.h"
#include "Views/EditorArea/EmptyPaneView.h"
#include "Views/Welcome/WelcomeView.h"
#include "Views/EditorArea/PaneBorderView.h"
#include "Views/EditorArea/PaneSearchOverlay.h"
#include "Views/EditorArea/PaneSplitter.h"
#include "Views/Find/CompactSearchView.h"
#include "Views/Preview/DocumentPreviewView.h"
#include "Views/Tabs/TabStripView.h"

#include <QApplication>
#include <QVBoxLayout>

EditorPaneView::EditorPaneView(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_strip(new TabStripView(workspace, this))
    , m_divider(new QWidget(this))
    , m_content(new QWidget(this))
    , m_contentLayout(new QVBoxLayout(m_content))
    , m_empty(new EmptyPaneView(workspace, m_content))
    , m_sideBySide(new PaneSplitter(Qt::Horizontal, m_content))
{
    setObjectName(QStringLiteral("editorPane"));
    setMinimumSize(minimumPaneWidth, minimumPaneHeight);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    for (QWidget *content : {static_cast<QWidget *>(m_empty), static_cast<QWidget *>(m_sideBySide)}) {
        m_contentLayout->addWidget(content);
        content->hide();
    }

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_strip);
    stack->addWidget(m_divider);
    stack->addWidget(m_content, 1);
    m_border = new PaneBorderView(this);
}

EditorPaneView::~EditorPaneView()
{
    // The hosted view belongs to its session, which outlives the pane.
    unhost();
}

WelcomeView *EditorPaneView::welcome() const
{
    return m_welcome;
}

DocumentPreviewView *EditorPaneView::preview() const
{
    return m_kind == PaneContent::Kind::preview ? m_preview : m_kind == PaneContent::Kind::sideBySide ? m_sidePreview : nullptr;
}

void EditorPaneView::drop(QPointer<DocumentPreviewView> &preview)
{
    // Later: the preview may be the one whose link click brought this change.
    if (preview) {
        preview->hide();
        preview->deleteLater();
    }
    preview = nullptr;
}

DocumentPreviewView *EditorPaneView::previewOf(const PaneContent &content)
{
    const bool beside = content.kind == PaneContent::Kind::sideBySide;
    QPointer<DocumentPreviewView> &kept = beside ? m_sidePreview : m_preview;
    if (kept && m_kind == content.kind && (beside || kept->document() == content.document)) {
        kept->setDocument(*content.document, *content.provider);
        return kept;
    }
    drop(kept);
    kept = new DocumentPreviewView(m_workspace, *content.document, m_group.id, *content.provider, m_content);
    if (beside) {
        m_sideBySide->addWidget(kept);
        kept->setMinimumWidth(minimumSideWidth);
        // Text and preview start with half the pane each.
        m_sideBySide->divideEvenly();
    } else {
        m_contentLayout->addWidget(kept);
        kept->hide();
    }
    return kept;
}

EditorSession *EditorPaneView::hostedSession() const
{
    return m_hostedSession;
}

bool EditorPaneView::isMarkedActive() const
{
    return m_border->isMarked();
}

void EditorPaneView::configure(const EditorGroup &group, qsizetype groupIndex, bool isActive, bool marksActive,
                               const PaneColours &theme)
{
    m_group = group;
    m_groupIndex = groupIndex;
    if (m_theme != theme) {
        m_theme = theme;
        QPalette line = m_divider->palette();
        line.setColor(QPalette::Window, theme.separator());
        m_divider->setPalette(line);
        m_sideBySide->setColours(theme.background, theme.separator());
    }
    m_strip->configure(group, groupIndex, isActive, theme);
    m_border->setMarked(marksActive);

    const PaneContent content = PaneContent::of(m_workspace, group);
    switch (content.kind) {
    case PaneContent::Kind::editor:
        host(*content.document, m_content);
        showContent(content.kind, m_hostedView);
        return;
    case PaneContent::Kind::sideBySide:
        host(*content.document, m_sideBySide);
        previewOf(content);
        showContent(content.kind, m_sideBySide);
        return;
    case PaneContent::Kind::preview: {
        // The editor that had the keyboard goes; what a person types next is for the preview
        // that takes its place, not for the hidden text.
        const bool hadKeyboard = m_hostedView && m_hostedView->isAncestorOf(QApplication::focusWidget());
        unhost();
        DocumentPreviewView *preview = previewOf(content);
        showContent(content.kind, preview);
        if (hadKeyboard)
            preview->takeKeyboard();
        return;
    }
    case PaneContent::Kind::diff: unhost(); showContent(content.kind, diffOf(*content.document)); return;
    case PaneContent::Kind::welcome:
        unhost();
        if (!m_welcome) {
            m_welcome = new WelcomeView(m_workspace, m_content);
            m_contentLayout->addWidget(m_welcome);
        }
        showContent(content.kind, m_welcome);
        return;
    case PaneContent::Kind::empty:
        unhost();
        m_empty->configure(groupIndex, theme);
        showContent(content.kind, m_empty);
        return;
    }
}

void EditorPaneView::showContent(PaneContent::Kind kind, QWidget *content)
{
    m_kind = kind;
    showSearch(CompactSearchView::belongsOverPane(m_workspace, m_group.id));
    for (QWidget *other : {static_cast<QWidget *>(m_empty), static_cast<QWidget *>(m_welcome), static_cast<QWidget *>(m_preview),
                           static_cast<QWidget *>(m_diff), static_cast<QWidget *>(m_sideBySide)})
        if (other && other != content)
            other->hide();
    // A preview no longer shown would go on rendering for nothing.
    if (kind != PaneContent::Kind::preview)
        drop(m_preview);
    if (kind != PaneContent::Kind::sideBySide)
        drop(m_sidePreview);
    if (content)
        content->show();
}

QWidget *EditorPaneView::diffOf(EditorDocument &document)
{
    // Each document has its diff view, as each has its editor.
    if (m_diff && m_diffDocumentID != document.id())
        delete m_diff.data();
    if (!m_diff) {
        m_diff = new DiffView(document, m_workspace, m_content);
        m_diffDocumentID = document.id();
        m_contentLayout->addWidget(m_diff);
    }
    return m_diff;
}

PaneSearchOverlay *EditorPaneView::searchOverlay() const
{
    return m_search && m_search->isVisible() ? m_search : nullptr;
}

void EditorPaneView::showSearch(bool shows)
{
    if (shows && !m_search)
        m_search = new PaneSearchOverlay(m_workspace, m_content);
    if (!m_search)
        return;
    m_search->setVisible(shows);
    // Above whatever the pane hosts now; a view placed since would cover it.
    m_search->raise();
}

// Whether pane `paneID` still shows the document it was given, when the turn after its hosting
// comes. Files opened a batch per turn move the selection on meanwhile: the editor of a document
// no longer in front must not take the keyboard, which would bring its tab back to the front.
bool EditorPaneView::stillShows(const Workspace &workspace, const QUuid &paneID, const QUuid &documentID)
{
    const QList<EditorGroup> &groups = workspace.groups();
    const auto pane = std::find_if(groups.cbegin(), groups.cend(), [&paneID](const EditorGroup &group) { return group.id == paneID; });
    const EditorDocument *shown = pane == groups.cend() ? nullptr : PaneContent::documentOf(workspace, *pane);
    return shown && shown->id() == documentID;
}

void EditorPaneView::host(EditorDocument &document, QWidget *into)
{
    EditorSession *session = EditorSession::in(document, m_group.id);
    QWidget *view = session ? session->containerView() : nullptr;
    if (!view) {
        unhost();
        return;
    }
    if (session == m_hostedSession && view == m_hostedView && view->parentWidget() == into) {
        session->syncFrames();
        session->gutter()->update();
        return;
    }
    unhost();
    m_hostedSession = session;
    m_hostedView = view;
    if (into == m_sideBySide) {
        m_sideBySide->insertWidget(0, view);
        view->setMinimumWidth(minimumSideWidth);
    } else {
        view->setMinimumWidth(0);
        m_contentLayout->addWidget(view);
    }
    view->show();

    // Once the view is in its window: the window hears of it (and may give it the keyboard),
    // the caret figures and frames follow the new size, and a pending scroll is made.
    MainThread::post([workspace = QPointer<Workspace>(&m_workspace), hosted = QPointer<EditorSession>(session),
                      documentID = document.id(), paneID = m_group.id] {
        if (!workspace || !hosted || hosted->isTornDown() || !stillShows(*workspace, paneID, documentID))
            return;
        workspace->noteEditorHosted(*hosted, documentID, paneID);
        hosted->updateCaretInfo();
        hosted->syncFrames();
        if (hosted->wantsScrollToAnchor()) {
            hosted->setWantsScrollToAnchor(false);
            hosted->scroll(hosted->anchorOffset());
        }
    });
}

void EditorPaneView::unhost()
{
    QWidget *view = m_hostedView;
    m_hostedSession = nullptr;
    m_hostedView = nullptr;
    // A view that another pane took along with its session is that pane's now.
    if (!view || (view->parentWidget() != m_content && view->parentWidget() != m_sideBySide))
        return;
    // Hiding a view with the keyboard would pass the keyboard on, perhaps to another pane's
    // editor, which would then make its pane the active one.
    if (QWidget *focus = QApplication::focusWidget(); focus && view->isAncestorOf(focus))
        focus->clearFocus();
    view->hide();
    view->setParent(nullptr);
}
