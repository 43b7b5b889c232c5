#pragma once

#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewStyle.h"
#include "Views/Preview/PreviewRendering.h"
#include "Views/Preview/PreviewTextChange.h"

#include <QMarginsF>
#include <QTextBrowser>

#include <functional>
#include <optional>

class PreviewTextViewCopyButton;
class QMenu;

// The read-only text of a document preview. Over a plain text browser it lays live drawings on
// the figures' reserved room, knows where each top-level block sits and scrolls one to the top
// on request, shows a copy button over the code block or table under the pointer (and the same
// command at the top of the context menu), and copies selections as plain text without the
// characters that stand for figures. It never opens a link itself.
class PreviewTextView : public QTextBrowser {
    Q_OBJECT

public:
    // A region under a point: its index, its rectangle and its button's, in content coordinates
    // (the document's, independent of scrolling).
    struct RegionHit {
        int index = -1;
        QRectF frame;
        QRectF button;
    };
    struct RegionPlacement {
        QRectF frame;
        QRectF button;
    };
    // Makes the live drawing of a figure, a child of `parent`: a PreviewFigureView unless set.
    using FigureFactory = std::function<QWidget *(const PreviewFigure &, const PreviewStyle &, QWidget *parent)>;

    explicit PreviewTextView(QWidget *parent = nullptr);
    ~PreviewTextView() override;

    using QTextBrowser::show;
    // Replaces what is shown. The scroll position stays (clamped) unless a top block is pending.
    void show(const PreviewRendering &rendering, const PreviewStyle &style);
    const PreviewRendering &rendering() const { return m_rendering; }
    // Shows the rendering of `nodes` by writing again, in the document shown, only the blocks
    // that differ from `shown`, the blocks it was written from in `style`; the scroll position
    // stays as with `show`. False, with nothing changed, when the rendering is better written
    // anew (PreviewTextBuilder::update).
    bool showInPlace(const QList<PreviewNode> &shown, const QList<PreviewNode> &nodes, const PreviewStyle &style);

    // The room kept around the text, applied to every rendering shown.
    void setInsets(const QMarginsF &insets);

    // The content y of a top-level block's first line; none outside the blocks or at the end.
    std::optional<qreal> top(int block) const;
    // The block under the point one pixel below the visible top.
    std::optional<int> topVisibleBlock() const;

    // A block to bring to the top at the next layout wider than one pixel; dropped when the
    // block has no position.
    void setPendingTopBlock(std::optional<int> block);
    std::optional<int> pendingTopBlock() const { return m_pendingTopBlock; }
    // True only while the view moves its own scroll position: to a pending top block, or while
    // it swaps in a new document.
    bool isRestoring() const { return m_restoring; }

    // The hover button, for the last pointer position inside the view.
    void updateCopyButtonAtPointer();
    void updateCopyButton(const QPointF &viewportPoint);
    std::optional<RegionHit> region(const QPointF &contentPoint) const;
    std::optional<RegionPlacement> placement(int region) const;
    // Puts a region's text on the clipboard; true when the clipboard took it.
    bool copyRegion(int region);
    std::optional<int> hoveredRegion() const { return m_hoveredRegion; }
    PreviewTextViewCopyButton *copyButton();

    // The context menu for a point of the viewport: the standard one, with the region's copy
    // command and a separator on top when the point is over a code block or table.
    QMenu *contextMenu(const QPoint &viewportPoint);
    // The selection as plain text, without figure characters or the selectors after task boxes.
    QString selectedPlainText() const;

    // A preview pane may be squeezed to nothing.
    QSize minimumSizeHint() const override { return {0, 0}; }

    void setFigureFactory(FigureFactory factory) { m_figureFactory = std::move(factory); }
    const QList<QWidget *> &figureViews() const { return m_figureViews; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void laidOut();
    QWidget *makeFigureView(const PreviewFigure &figure, const PreviewStyle &style);
    void replaceFigureViews(const PreviewTextChange &change, const PreviewStyle &style);
    // Ends showing a new or changed rendering: the scroll position kept, or the pending block's.
    void finishShowing(int keptScroll);
    void placeFigures();
    void applyPendingTopBlock();
    void placeCopyButton();
    void hideCopyButton();
    void paintFrames(QPainter &painter, QTextFrame *frame, const QRectF &exposed) const;
    std::optional<QList<QRectF>> cornerFrames(int region) const;
    std::optional<QRectF> cornerFrame(const PreviewRenderingCorner &corner) const;
    QRectF blocksRect(int start, int end) const;
    QRectF rowRect(QTextTable *table, int row) const;
    QRectF figureRect(int position) const;
    QPointF contentOffset() const;
    int textLength() const;
    // Lays the document out to its end, so that its height and the scroll range are known.
    void finishLayout();

    PreviewRendering m_rendering;
    std::optional<PreviewStyle> m_style;
    QList<QWidget *> m_figureViews;
    PreviewTextViewCopyButton *m_copyButton = nullptr;
    std::optional<int> m_hoveredRegion;
    std::optional<int> m_pendingTopBlock;
    bool m_restoring = false;
    bool m_showing = false;
    // The last position the pointer moved to in the viewport, while it is inside: the pointer's
    // own position is not known outside events on every platform.
    std::optional<QPointF> m_pointer;
    QMarginsF m_insets;
    FigureFactory m_figureFactory;
};
