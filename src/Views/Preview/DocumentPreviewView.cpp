/*
 * Renders a document's text into a list of nodes and shows them in one of two child views, a
 * figure view when the list is a single figure and a document view otherwise. refresh() produces
 * the nodes and then calls present(), which only draws; changed settings go straight to present().
 * Nothing is rendered before the first show, which m_rendered records. Scroll positions travel
 * both ways through the session's anchor: noteTopBlock() stores a text offset, and refresh(true)
 * turns it back into a block index.
 */
#include "Views/Preview/DocumentPreviewView.h"

#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Preview/PreviewAnchor.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/TextChangeDebounce.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/NotificationHub.h"
#include "Views/Preview/PreviewDocumentView.h"
#include "Views/Preview/PreviewFigureView.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPainter>
#include <QStackedLayout>

#include <algorithm>

// Connects the signals but renders nothing; showEvent does that first. The pause ends in
// refresh(false), which leaves m_restore as it is, so typing asks for no new scroll position.
DocumentPreviewView::DocumentPreviewView(Workspace &workspace, EditorDocument &document, const QUuid &paneID,
                                         const PluginPreviewProvider &provider, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_document(&document)
    , m_paneID(paneID)
    , m_provider(provider)
    , m_pause(new TextChangeDebounce(pauseMs, 0, [this] { refresh(false); }, this))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("preview"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Only this pane's document starts its pause: typing elsewhere must not hold it back.
    connect(&NotificationHub::shared(), &NotificationHub::documentTextChanged, this, [this](QObject *changed) {
        // The guarded pointer turns null once its document is destroyed; without the first test a
        // null sender would then match it.
        if (changed && changed == m_document.data())
            m_pause->poke();
    });
    connect(&NotificationHub::shared(), &NotificationHub::pluginCaretDidMove, this, &DocumentPreviewView::followCaret);
    connect(&NotificationHub::shared(), &NotificationHub::pluginPanelsNeedRefresh, this, [this] {
        if (m_rendered)
            refresh(false);
    });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this] {
        if (m_rendered)
            present();
        // The children are redrawn by present(); this repaints the background, which paintEvent
        // takes from the theme.
        update();
    });
}

DocumentPreviewView::~DocumentPreviewView() = default;

void DocumentPreviewView::setDocument(EditorDocument &document, const PluginPreviewProvider &provider)
{
    // The provider counts too: the same document with another provider is rendered again.
    if (m_document == &document && m_provider == provider)
        return;
    m_document = &document;
    m_provider = provider;
    // The index belongs to the old document's blocks. Kept, it could match by chance and make
    // followCaret skip the first scroll in the new one.
    m_caretBlock.reset();
    m_pause->cancel();
    if (m_rendered)
        refresh(true);
}

void DocumentPreviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_rendered)
        refresh(true);
}

void DocumentPreviewView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppSettings::shared().currentTheme().background);
}

void DocumentPreviewView::takeKeyboard()
{
    // The stack is empty until present() has run once, and then there is nothing to focus.
    if (QWidget *shown = m_stack->currentWidget())
        shown->setFocus(Qt::OtherFocusReason);
}

PreviewStyle DocumentPreviewView::styleFor(const EditorDocument &document)
{
    const AppSettings &settings = AppSettings::shared();
    PreviewStyle style;
    style.theme = settings.currentTheme();
    style.codeFont = settings.editorFont();
    style.bodySize = style.codeFont.pointSizeF() + 1;
    if (const std::optional<QUrl> &url = document.url())
        style.baseUrl = url->adjusted(QUrl::RemoveFilename);
    return style;
}

bool DocumentPreviewView::openLink(Workspace &workspace, const QUrl &url, const QString &documentFolder)
{
    if (url.isLocalFile()) {
        // Documents only: a folder, a workspace file or a vault would replace what the window
        // holds in one click on someone else's text; and only those beside the document, or
        // below it, so that a file someone sent cannot point the window anywhere on the disk.
        const QFileInfo item(url.toLocalFile());
        if (!item.isFile() || Workspace::isVaultFile(item.filePath())
            || WindowFolders::isWorkspaceFile(item.filePath()) || !liesIn(item, documentFolder))
            return false;
        workspace.open(url);
        return true;
    }
    // Other schemes are refused here and never reach the desktop, which could start any program
    // registered for them.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}

bool DocumentPreviewView::liesIn(const QFileInfo &item, const QString &folder)
{
    // The canonical path is empty when the folder does not exist, and that is answered with false
    // like a missing folder.
    const QString canonicalFolder = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return false;
    const QString canonicalItem = item.canonicalFilePath();
    // The slash ends the folder's name: without it /home/a/notes would also accept
    // /home/a/notes-old/x.md. The root already ends in one, and a second would match nothing.
    return canonicalItem.startsWith(canonicalFolder.endsWith(u'/') ? canonicalFolder : canonicalFolder + u'/');
}

void DocumentPreviewView::refresh(bool restoringPosition)
{
    // A document closed meanwhile renders nothing; the pane that showed it moves on.
    if (!m_document || !m_workspace.documents().contains(m_document.data())) {
        m_pause->cancel();
        return;
    }
    m_rendered = true;
    m_nodes = m_workspace.renderPreview(*m_document, m_provider);
    if (restoringPosition) {
        // Without a session the offset is 0, the start of the text. If no block answers to the
        // offset, the previous m_restore stays.
        const DocumentSession *session = m_document->session(m_paneID);
        if (const std::optional<qsizetype> index = PreviewAnchor::index(session ? session->anchorOffset() : 0, m_nodes))
            m_restore = PreviewRestore{int(*index), QUuid::createUuid()};
    }
    present();
}

void DocumentPreviewView::present()
{
    if (!m_document)
        return;
    const PreviewStyle style = styleFor(*m_document);
    // A figure together with any other block is shown in the document view as part of the page.
    if (m_nodes.size() == 1 && m_nodes.first().kind == PreviewNode::Kind::figure) {
        if (!m_figureView) {
            m_figureView = new PreviewFigureView(m_nodes.first().figureContent, style, true, this);
            m_stack->addWidget(m_figureView);
        } else {
            m_figureView->setFigure(m_nodes.first().figureContent, style);
        }
        m_stack->setCurrentWidget(m_figureView);
        return;
    }
    if (!m_documentView) {
        m_documentView = new PreviewDocumentView(this);
        m_documentView->setOnTopBlock([this](int index) { noteTopBlock(index); });
        m_documentView->setOnLink([this](const QUrl &url) {
            // Worked out at the click and not when the view is made, because the same view goes on
            // to show other documents.
            const QUrl base = m_document ? styleFor(*m_document).baseUrl : QUrl();
            return openLink(m_workspace, url, base.isLocalFile() ? base.toLocalFile() : QString());
        });
        m_stack->addWidget(m_documentView);
    }
    // m_restore is not cleared after use, so a redraw for a new theme passes the same id again; a
    // new id is made only in refresh(true) and followCaret.
    m_documentView->present(m_nodes, style, m_restore);
    m_stack->setCurrentWidget(m_documentView);
}

void DocumentPreviewView::followCaret()
{
    // A figure filling the pane has no blocks to scroll to.
    if (!m_rendered || !m_document || !m_documentView || m_stack->currentWidget() != m_documentView)
        return;
    const DocumentSession *session = m_document->session(m_paneID);
    if (!session || session->previewMode() != PreviewMode::sideBySide)
        return;
    // Only a move into another block scrolls: within one, the person may have scrolled the
    // preview to read on.
    const std::optional<qsizetype> index = PreviewAnchor::index(session->selectedRange().location, m_nodes);
    // After setDocument m_caretBlock is empty and equals no index, so the first caret move
    // scrolls. From then on a move within block 4 does nothing, and one into block 5 does.
    if (!index || index == m_caretBlock)
        return;
    m_caretBlock = index;
    m_restore = PreviewRestore{int(*index), QUuid::createUuid()};
    present();
}

void DocumentPreviewView::noteTopBlock(int index)
{
    const std::optional<qsizetype> offset = PreviewAnchor::sourceOffset(index, m_nodes);
    // A block without a source offset, or a document already gone, leaves the stored anchor
    // untouched.
    DocumentSession *session = m_document && offset ? m_document->session(m_paneID) : nullptr;
    if (session)
        session->setAnchorOffset(std::max<qsizetype>(*offset, 0));
}
