#include "Views/Preview/PreviewDocumentView.h"

#include "Views/Preview/PreviewTextBuilder.h"
#include "Views/Preview/PreviewTextView.h"

#include <QScrollBar>
#include <QVBoxLayout>

PreviewDocumentView::PreviewDocumentView(QWidget *parent) : QWidget(parent), m_text(new PreviewTextView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    m_text->setInsets(insets);
    // The keyboard given to the preview is for its text: selecting, copying, scrolling.
    setFocusProxy(m_text);
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(0);
    connect(&m_renderTimer, &QTimer::timeout, this, &PreviewDocumentView::render);
    connect(m_text->verticalScrollBar(), &QScrollBar::valueChanged, this, &PreviewDocumentView::scrolled);
    connect(m_text, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.isValid() && m_onLink)
            m_onLink(url);
    });
}

void PreviewDocumentView::present(const QList<PreviewNode> &nodes, const PreviewStyle &style,
                                  const std::optional<PreviewRestore> &restore)
{
    if (restore && restore->token != m_lastRestoreToken) {
        m_lastRestoreToken = restore->token;
        m_restoreIndex = restore->index;
    }
    const PreviewStyleKey key = PreviewStyleKey::of(style);
    if (!m_wantedNodes || *m_wantedNodes != nodes || m_wantedKey != key) {
        m_wantedNodes = nodes;
        m_wantedStyle = style;
        m_wantedKey = key;
        m_renderTimer.start();
    }
    // A restore that comes with new blocks is for them: it waits for their writing.
    if (!m_renderTimer.isActive())
        handOverRestore();
}

void PreviewDocumentView::handOverRestore()
{
    if (!m_restoreIndex)
        return;
    // The text view applies it at its first layout wider than a pixel: at the width this view
    // gives it, not at the one it had before this view's layout ran.
    layout()->activate();
    m_text->setPendingTopBlock(*std::exchange(m_restoreIndex, std::nullopt));
}

void PreviewDocumentView::render()
{
    if (!m_wantedNodes || !m_wantedStyle)
        return;
    ++m_renderCount;
    handOverRestore();
    // In the same style only the blocks that changed are written again, and laid out.
    const bool inPlace = m_shownKey == m_wantedKey && m_text->showInPlace(m_shownNodes, *m_wantedNodes, *m_wantedStyle);
    if (!inPlace)
        m_text->show(PreviewTextBuilder::render(*m_wantedNodes, *m_wantedStyle), *m_wantedStyle);
    m_shownNodes = *m_wantedNodes;
    m_shownKey = m_wantedKey;
}

void PreviewDocumentView::scrolled()
{
    if (!m_onTopBlock || m_restoreIndex || m_text->isRestoring() || m_text->pendingTopBlock())
        return;
    if (const std::optional<int> block = m_text->topVisibleBlock())
        m_onTopBlock(*block);
}
