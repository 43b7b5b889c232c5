#pragma once

#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewStyle.h"
#include "Views/Preview/PreviewRestore.h"
#include "Views/Preview/PreviewStyleKey.h"

#include <QList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class PreviewTextView;

// A document's preview as one scrolling rich text: writes the blocks again only when they or
// the style's key change (once per turn of the event loop, however many changes came), scrolls
// a block to the top once per restore token, tells its owner the block at the top while the
// user scrolls, and hands clicked links to its owner without opening them.
class PreviewDocumentView : public QWidget {
    Q_OBJECT

public:
    explicit PreviewDocumentView(QWidget *parent = nullptr);

    // What to show. A restore whose token was seen before is ignored; a new one wins over the
    // kept scroll position, also when it comes with new blocks.
    void present(const QList<PreviewNode> &nodes, const PreviewStyle &style,
                 const std::optional<PreviewRestore> &restore = std::nullopt);

    // Told the block at the top on every scroll, except while a restore is pending or applied.
    void setOnTopBlock(std::function<void(int)> onTopBlock) { m_onTopBlock = std::move(onTopBlock); }
    // Told each clicked link; the view opens none itself.
    void setOnLink(std::function<bool(const QUrl &)> onLink) { m_onLink = std::move(onLink); }

    PreviewTextView *textView() const { return m_text; }
    // How many times the blocks were written.
    int renderCount() const { return m_renderCount; }

    // The room around the text.
    static constexpr QMarginsF insets{28, 22, 28, 22};

private:
    void render();
    void handOverRestore();
    void scrolled();

    PreviewTextView *m_text = nullptr;
    QTimer m_renderTimer;
    std::optional<QList<PreviewNode>> m_wantedNodes;
    std::optional<PreviewStyle> m_wantedStyle;
    std::optional<PreviewStyleKey> m_wantedKey;
    // What the text view shows, written in the style of `m_shownKey`.
    QList<PreviewNode> m_shownNodes;
    std::optional<PreviewStyleKey> m_shownKey;
    std::optional<QUuid> m_lastRestoreToken;
    // A restore not yet handed to the text view: it waits for the blocks it came with.
    std::optional<int> m_restoreIndex;
    std::function<void(int)> m_onTopBlock;
    std::function<bool(const QUrl &)> m_onLink;
    int m_renderCount = 0;
};
