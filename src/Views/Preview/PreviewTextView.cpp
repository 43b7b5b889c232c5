/*
 * Shows a rendering's document in a text browser and adds what the document does not draw itself:
 * frame backgrounds, figure widgets and one copy button that follows the pointer. show replaces
 * the document, showInPlace edits it, and both end in finishShowing, which settles the scroll and
 * calls laidOut to place figures, apply a pending scroll target and move the button. While
 * m_showing is set laidOut does nothing, so signals sent during a change do not act on
 * half-updated lists. Geometry is worked out in document coordinates and shifted by contentOffset
 * into the viewport. m_figureViews runs parallel to the rendering's figures, and the hover state
 * is an index into its copy regions.
 */
#include "Views/Preview/PreviewTextView.h"

#include "Platform/CommandRegistry.h"
#include "Views/Preview/PreviewFigureView.h"
#include "Views/Preview/PreviewRenderingFrame.h"
#include "Views/Preview/PreviewRenderingProperty.h"
#include "Views/Preview/PreviewTextBuilder.h"
#include "Views/Preview/PreviewTextViewCopyButton.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

namespace {

// What the copy button keeps from the edges of its region.
constexpr qreal buttonInset = 4;

// Has to stay the same font as the label in PreviewTextRun's constructor, because the room above
// labelled code is reserved from that font's height.
QFont previewLabelFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(10);
    return font;
}

} // namespace

PreviewTextView::PreviewTextView(QWidget *parent) : QTextBrowser(parent)
{
    // Clicked links are reported by signal and not followed, so the browser does not replace the
    // preview with the link's target.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and the copy button could not
    // appear on hover.
    viewport()->setMouseTracking(true);
    m_figureFactory = [](const PreviewFigure &figure, const PreviewStyle &style, QWidget *parent) -> QWidget * {
        return new PreviewFigureView(figure, style, false, parent);
    };
}

PreviewTextView::~PreviewTextView()
{
    // The rendering's document goes with this view's members, before the text control that
    // shows it: hand the control one of its own first.
    setDocument(nullptr);
}

// Replaces the whole document while keeping the reader's scroll value, which is read first because
// setDocument resets it.
void PreviewTextView::show(const PreviewRendering &rendering, const PreviewStyle &style)
{
    const int kept = verticalScrollBar()->value();
    // The shown document stays alive until the control has let go of it.
    const PreviewRendering previous = std::exchange(m_rendering, rendering);
    m_style = style;
    // A rendering without a document is shown as an empty one, so the code below can rely on the
    // pointer.
    if (!m_rendering.document)
        m_rendering.document = std::make_shared<QTextDocument>();

    QPalette colours = palette();
    const Theme &theme = style.theme;
    colours.setColor(QPalette::Base, theme.background);
    colours.setColor(QPalette::Text, theme.foreground);
    colours.setColor(QPalette::Highlight, theme.selection);
    colours.setColor(QPalette::HighlightedText, theme.foreground);
    colours.setColor(QPalette::Link, theme.color(TokenKind::keyword));
    setPalette(colours);

    QTextDocument *document = m_rendering.document.get();
    // The insets live in the document's root frame, so a new document needs them again; setting
    // them before it is shown spares a second layout.
    setInsets(m_insets);
    // The scroll moves of a new document are not the reader's, and the layout the new document
    // causes (a scroll bar appearing, say) waits for the end.
    m_restoring = true;
    m_showing = true;
    setDocument(document);
    // Showing the same document again meets the same layout object, and the unique connection
    // keeps laidOut from being called twice per change.
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, &PreviewTextView::laidOut,
            Qt::UniqueConnection);

    copyButton()->apply(style);
    hideCopyButton();

    qDeleteAll(m_figureViews);
    m_figureViews.clear();
    // One entry is appended per figure, null if the factory gives none, so that an index means the
    // same figure in both lists.
    for (const PreviewRenderingFigure &figure : std::as_const(m_rendering.figures))
        m_figureViews.append(makeFigureView(figure.figure, style));
    finishShowing(kept);
}

// Edits the shown document from `shown` to `nodes` instead of replacing it. It returns false when
// this view does not show its own rendering's document or the builder declines the update; the
// style and figure widgets are then left as they were.
bool PreviewTextView::showInPlace(const QList<PreviewNode> &shown, const QList<PreviewNode> &nodes, const PreviewStyle &style)
{
    if (!m_rendering.document || document() != m_rendering.document.get())
        return false;
    const int kept = verticalScrollBar()->value();
    // Raised before the update, since editing the document can itself send layout signals and move
    // the scroll bar. Both flags have to come down again on the failing path, or laidOut would
    // stay switched off.
    m_restoring = true;
    m_showing = true;
    const std::optional<PreviewTextChange> change = PreviewTextBuilder::update(m_rendering, shown, nodes, style);
    if (!change) {
        m_restoring = false;
        m_showing = false;
        return false;
    }
    m_style = style;
    // The regions before may have moved or gone.
    hideCopyButton();
    replaceFigureViews(*change, style);
    finishShowing(kept);
    return true;
}

QWidget *PreviewTextView::makeFigureView(const PreviewFigure &figure, const PreviewStyle &style)
{
    // Figures are children of the viewport, so they are clipped to the visible area and their
    // geometry is in viewport coordinates.
    QWidget *view = m_figureFactory ? m_figureFactory(figure, style, viewport()) : nullptr;
    if (view)
        view->show();
    return view;
}

// Replaces the widgets of the changed stretch and keeps the others. With five figures, firstFigure
// 1, two removed and one added, widgets 1 and 2 are deleted, one is made, and 0, 3 and 4 stay,
// which leaves four. The rendering's figure list is already the new one here, so the added figures
// are read from it at firstFigure onwards.
void PreviewTextView::replaceFigureViews(const PreviewTextChange &change, const PreviewStyle &style)
{
    const qsizetype after = change.firstFigure + change.removedFigures;
    qDeleteAll(m_figureViews.begin() + change.firstFigure, m_figureViews.begin() + after);
    QList<QWidget *> views = m_figureViews.first(change.firstFigure);
    for (int i = 0; i < change.addedFigures; ++i)
        views.append(makeFigureView(m_rendering.figures[change.firstFigure + i].figure, style));
    views.append(m_figureViews.sliced(after));
    m_figureViews = std::move(views);
}

void PreviewTextView::finishShowing(int keptScroll)
{
    // A pending top block decides the scroll, so the old value is not restored. Otherwise the
    // layout is finished first, because the scroll bar would clamp the kept value to a range that
    // is still too short.
    if (!m_pendingTopBlock) {
        finishLayout();
        verticalScrollBar()->setValue(keptScroll);
    }
    m_restoring = false;
    // Must be cleared before laidOut, which returns at once while it is set.
    m_showing = false;
    laidOut();
    updateCopyButtonAtPointer();
}

void PreviewTextView::setInsets(const QMarginsF &insets)
{
    // Remembered even when there is no document yet; show applies it to the next one.
    m_insets = insets;
    if (!m_rendering.document)
        return;
    QTextFrame *root = m_rendering.document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setLeftMargin(insets.left());
    format.setTopMargin(insets.top());
    format.setRightMargin(insets.right());
    format.setBottomMargin(insets.bottom());
    root->setFrameFormat(format);
}

int PreviewTextView::textLength() const
{
    // characterCount includes the final paragraph separator, so an empty document has length 0.
    return document() ? document()->characterCount() - 1 : 0;
}

void PreviewTextView::finishLayout()
{
    QTextDocument *text = document();
    if (!text)
        return;
    QAbstractTextDocumentLayout *layout = text->documentLayout();
    // Qt lays out long documents in steps; asking for the root frame's rectangle makes it finish,
    // so the size read below is that of the whole text.
    layout->frameBoundingRect(text->rootFrame());
    // The text edit sets its range from the same size when the layout's signal reaches it,
    // which may be after a scroll that needs it.
    const int height = layout->documentSize().toSize().height();
    // A height of 1000 in a viewport of 300 gives a range up to 700; text shorter than the
    // viewport gives 0 and cannot scroll.
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

// Add it to a viewport point to get a document point, and subtract it to go back.
QPointF PreviewTextView::contentOffset() const
{
    return {qreal(horizontalScrollBar()->value()), qreal(verticalScrollBar()->value())};
}

// The document y at which a top-level block begins, with the gap above it counted in. It has no
// value for an index out of range or for a block whose start lies at or past the end of the text,
// as happens when nothing was written after it.
std::optional<qreal> PreviewTextView::top(int block) const
{
    const QList<int> &starts = m_rendering.blockStarts;
    if (block < 0 || block >= starts.size() || !document())
        return std::nullopt;
    // The first block counts from the very top, so that scrolling to it also shows the top inset.
    if (block == 0)
        return 0;
    const int start = starts[block];
    if (start >= textLength())
        return std::nullopt;
    // A block that opens with a frame starts at its outermost frame's top, the gap included.
    QTextFrame *outermost = nullptr;
    for (QTextFrame *frame = document()->frameAt(start); frame && frame != document()->rootFrame() && frame->firstPosition() == start;
         frame = frame->parentFrame())
        outermost = frame;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    if (outermost)
        return layout->frameBoundingRect(outermost).top();
    const QTextBlock first = document()->findBlock(start);
    // The margin is taken off so that the gap belongs to this block, as it does for one that opens
    // with a frame.
    return layout->blockBoundingRect(first).top() - first.blockFormat().topMargin();
}

std::optional<int> PreviewTextView::topVisibleBlock() const
{
    const QList<int> &starts = m_rendering.blockStarts;
    if (!document() || textLength() == 0 || starts.isEmpty())
        return std::nullopt;
    // The extra point absorbs the rounding in applyPendingTopBlock: a block with its top at 100.4
    // is scrolled to 100, and 101 is still past its top, so the same block is reported back.
    const qreal y = std::max<qreal>(0, verticalScrollBar()->value() + 1);
    // The blocks with a position, in order of their tops: the last whose top is at or above y.
    int low = 0;
    // Starts are in ascending order, so those at or past the end of the text, which have no top,
    // form the tail and are cut off here. If that leaves none, the loop does not run and block 0
    // is returned.
    int high = int(std::lower_bound(starts.begin(), starts.end(), textLength()) - starts.begin()) - 1;
    while (low < high) {
        // Rounded up, so that `low = middle` moves forward when two candidates are left: from 0
        // and 1 the middle is 1, while rounding down would give 0 and loop forever.
        const int middle = (low + high + 1) / 2;
        const std::optional<qreal> middleTop = top(middle);
        if (middleTop && *middleTop <= y)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

void PreviewTextView::setPendingTopBlock(std::optional<int> block)
{
    m_pendingTopBlock = block;
    // Queued, so it runs after the caller is done. If the view is hidden or has no width by then,
    // the request stays until a later layout, resize or show event.
    if (block)
        QMetaObject::invokeMethod(this, &PreviewTextView::laidOut, Qt::QueuedConnection);
}

void PreviewTextView::laidOut()
{
    if (m_showing)
        return;
    // The order matters: the pending scroll changes the content offset, and the copy button's
    // place is worked out from that offset, so it comes last.
    placeFigures();
    applyPendingTopBlock();
    placeCopyButton();
}

void PreviewTextView::applyPendingTopBlock()
{
    // Before the view is visible with a real width, the text is wrapped differently and a position
    // would be wrong, so the request is kept.
    if (!m_pendingTopBlock || !isVisible() || viewport()->width() <= 1)
        return;
    // Taken out before the scroll bar moves, so it is applied once. A block without a top drops
    // the request.
    const int block = *std::exchange(m_pendingTopBlock, std::nullopt);
    finishLayout();
    const std::optional<qreal> y = top(block);
    if (!y)
        return;
    m_restoring = true;
    verticalScrollBar()->setValue(qRound(*y));
    m_restoring = false;
}

// The rectangle of the figure's placeholder character in document coordinates, empty when its line
// or the object handler is missing. The document must not be null.
QRectF PreviewTextView::figureRect(int position) const
{
    QTextDocument *text = document();
    QAbstractTextDocumentLayout *layout = text->documentLayout();
    const QTextBlock block = text->findBlock(position);
    const QRectF blockRect = layout->blockBoundingRect(block);
    const QTextLayout *lines = block.layout();
    const int offset = position - block.position();
    const QTextLine line = lines->lineForTextPosition(offset);
    QTextObjectInterface *handler = layout->handlerForObject(PreviewRenderingProperty::figureObject);
    if (!line.isValid() || !handler)
        return {};
    QTextCharFormat object;
    // The handler needs the placeholder's own character format, which carries the figure's index,
    // so the fragment holding the position is looked up.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(position))
            object = it.fragment().charFormat();
    }
    const QSizeF size = handler->intrinsicSize(text, position, object);
    // Line coordinates are relative to the block's text layout. Removing the layout's own offset
    // from the block's corner gives the point they count from.
    const QPointF origin = blockRect.topLeft() - lines->boundingRect().topLeft();
    // The object stands on the baseline: with an ascent of 210 and a height of 200, its top is 10
    // below the top of the line.
    return {origin + QPointF(line.cursorToX(offset), line.y() + line.ascent() - size.height()), size};
}

void PreviewTextView::placeFigures()
{
    if (m_figureViews.isEmpty() || !document())
        return;
    finishLayout();
    const QPointF offset = contentOffset();
    // scrollContentsBy can call this while show or showInPlace has changed the rendering's figures
    // but not yet the widgets, so just the indices present in both lists are touched.
    const qsizetype count = std::min(m_figureViews.size(), m_rendering.figures.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int position = m_rendering.figures[i].position;
        QWidget *view = m_figureViews[i];
        if (!view || position >= textLength())
            continue;
        const QRect frame = figureRect(position).translated(-offset).toRect();
        if (view->geometry() != frame)
            view->setGeometry(frame);
    }
}

bool PreviewTextView::event(QEvent *event)
{
    // The registered commands that act on the preview (Copy, Select All) answer their keys here,
    // before the window's menu items with the same keys, which would act on the hidden source.
    if (event->type() == QEvent::ShortcutOverride
        && CommandRegistry::shared().commandForKeyEvent(*static_cast<QKeyEvent *>(event), this)) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, and
        // keyPressEvent then performs the command.
        event->accept();
        return true;
    }
    return QTextBrowser::event(event);
}

void PreviewTextView::keyPressEvent(QKeyEvent *event)
{
    if (const Command *command = CommandRegistry::shared().commandForKeyEvent(*event, this)) {
        command->perform(this);
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void PreviewTextView::paintEvent(QPaintEvent *event)
{
    if (document() && m_style) {
        // The backgrounds go under the text, so they are painted before the base class draws it.
        // The inner scope ends this painter first, since the base class opens its own on the same
        // viewport.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF offset = contentOffset();
        painter.translate(-offset);
        paintFrames(painter, document()->rootFrame(), QRectF(event->rect()).translated(offset));
    }
    QTextBrowser::paintEvent(event);
}

// Draws code boxes, their language labels and quote bars, then goes down into child frames, so
// that a box inside a quote is painted after the quote. Other kinds draw nothing themselves but
// are still searched for children.
void PreviewTextView::paintFrames(QPainter &painter, QTextFrame *frame, const QRectF &exposed) const
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    // A frame's children follow one another down the page: those above the exposed band are
    // passed over by halving, and the walk ends below it, so that a paint costs what it shows
    // rather than what the document holds.
    const QList<QTextFrame *> children = frame->childFrames();
    const auto firstInSight = std::partition_point(children.begin(), children.end(), [&](QTextFrame *child) {
        return layout->frameBoundingRect(child).bottom() < exposed.top();
    });
    for (auto it = firstInSight; it != children.end(); ++it) {
        QTextFrame *child = *it;
        if (layout->frameBoundingRect(child).top() > exposed.bottom())
            break;
        const PreviewRenderingFrame::Kind kind = PreviewRenderingFrame::kind(child);
        const QRectF drawn = PreviewRenderingFrame::drawnRect(layout, child);
        if (!drawn.intersects(exposed))
            continue;
        if (kind == PreviewRenderingFrame::Kind::code) {
            QPainterPath fill;
            fill.addRoundedRect(drawn, PreviewRenderingFrame::codeRadius, PreviewRenderingFrame::codeRadius);
            painter.fillPath(fill, m_style->color(PreviewInk::named(PreviewInk::Kind::surface)));
            const QString language = child->frameFormat().stringProperty(PreviewRenderingProperty::language);
            if (!language.isEmpty()) {
                const QFont font = previewLabelFont();
                painter.setFont(font);
                painter.setPen(m_style->color(PreviewInk::named(PreviewInk::Kind::secondary)));
                // drawText takes the baseline, so the ascent is added to the label's top. The
                // position falls in the room that PreviewTextRun::code leaves above the text.
                painter.drawText(drawn.topLeft() + QPointF(PreviewRenderingFrame::labelLeft,
                                                          PreviewRenderingFrame::labelTop + QFontMetricsF(font).ascent()),
                                 language);
            }
        } else if (kind == PreviewRenderingFrame::Kind::quote) {
            painter.fillRect(QRectF(drawn.left(), drawn.top(), PreviewRenderingFrame::quoteBar, drawn.height()),
                             m_style->color(PreviewInk::named(PreviewInk::Kind::border)));
        }
        if (!child->childFrames().isEmpty())
            paintFrames(painter, child, exposed);
    }
}

void PreviewTextView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // The base class has laid the text out for the new width by now, so figures and the button are
    // placed from current positions.
    laidOut();
}

void PreviewTextView::showEvent(QShowEvent *event)
{
    QTextBrowser::showEvent(event);
    // A pending top block is held back while the view is hidden; this is where it gets its chance.
    laidOut();
}

void PreviewTextView::scrollContentsBy(int dx, int dy)
{
    QTextBrowser::scrollContentsBy(dx, dy);
    // Figures are widgets over the text, so their geometry is worked out again from the new
    // offset. The text under a resting pointer has changed too, without a mouse move to say so,
    // hence the hover update.
    placeFigures();
    updateCopyButtonAtPointer();
}

void PreviewTextView::mouseMoveEvent(QMouseEvent *event)
{
    QTextBrowser::mouseMoveEvent(event);
    // Kept in viewport coordinates, so that the hover can be worked out again after a scroll.
    m_pointer = event->position();
    updateCopyButton(*m_pointer);
}

bool PreviewTextView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave) {
        // Forgotten first, so that a later scroll or layout does not bring the button back with no
        // pointer over the text.
        m_pointer.reset();
        hideCopyButton();
    }
    return QTextBrowser::viewportEvent(event);
}

// Made on first use and shared by all regions. The click handler reads m_hoveredRegion when
// clicked, and the button confirms only if copyRegion reports success.
PreviewTextViewCopyButton *PreviewTextView::copyButton()
{
    if (!m_copyButton) {
        m_copyButton = new PreviewTextViewCopyButton(viewport());
        m_copyButton->hide();
        connect(m_copyButton, &QAbstractButton::clicked, this, [this] {
            if (m_hoveredRegion && copyRegion(*m_hoveredRegion))
                m_copyButton->confirm();
        });
    }
    return m_copyButton;
}

void PreviewTextView::hideCopyButton()
{
    m_hoveredRegion.reset();
    if (m_copyButton) {
        m_copyButton->hide();
        // Back to idle, so that an earlier confirmation is not seen when the button appears over
        // another region.
        m_copyButton->showIdle();
    }
}

void PreviewTextView::updateCopyButtonAtPointer()
{
    if (isVisible() && !m_rendering.copyRegions.isEmpty() && m_pointer)
        updateCopyButton(*m_pointer);
    else
        hideCopyButton();
}

void PreviewTextView::updateCopyButton(const QPointF &viewportPoint)
{
    const QPointF offset = contentOffset();
    const std::optional<RegionHit> hit = region(viewportPoint + offset);
    if (!hit) {
        hideCopyButton();
        return;
    }
    PreviewTextViewCopyButton *button = copyButton();
    // Reset only when the region changes, so a confirmation survives small moves inside the same
    // one. With no region hovered before, the comparison also counts as a change.
    if (m_hoveredRegion != hit->index) {
        button->showIdle();
        button->setAccessibleName(m_rendering.copyRegions[hit->index].isTable() ? tr("Copy table") : tr("Copy code"));
        m_hoveredRegion = hit->index;
    }
    const QPoint origin = (hit->button.topLeft() - offset).toPoint();
    if (button->pos() != origin)
        button->move(origin);
    button->show();
}

// Follows a layout or scroll change for the region already hovered, without looking at the
// pointer. m_button need not be checked for null, because m_hoveredRegion is set only after
// copyButton() has made it.
void PreviewTextView::placeCopyButton()
{
    if (!m_hoveredRegion)
        return;
    const std::optional<RegionPlacement> placed = placement(*m_hoveredRegion);
    if (!placed) {
        hideCopyButton();
        return;
    }
    const QPoint origin = (placed->button.topLeft() - contentOffset()).toPoint();
    if (m_copyButton->pos() != origin)
        m_copyButton->move(origin);
    m_copyButton->show();
}

// Finds the copy region under a document point in two steps: the nearest character narrows the
// choice to two regions, then their geometry decides. The rendering's regions have to be sorted by
// start for the halving to work.
std::optional<PreviewTextView::RegionHit> PreviewTextView::region(const QPointF &contentPoint) const
{
    const QList<PreviewRenderingCopyRegion> &regions = m_rendering.copyRegions;
    if (regions.isEmpty() || !document())
        return std::nullopt;
    const QRectF visible(contentOffset(), QSizeF(viewport()->size()));
    if (!visible.contains(contentPoint))
        return std::nullopt;
    // The fuzzy hit gives the nearest character even in padding or margins, where it may belong to
    // the paragraph beside the region. That is why neighbouring regions are tried as well.
    const int character = document()->documentLayout()->hitTest(contentPoint, Qt::FuzzyHit);
    if (character < 0)
        return std::nullopt;
    const QTextBlock paragraph = document()->findBlock(character);
    const int paragraphStart = paragraph.position();
    const int paragraphEnd = paragraph.position() + paragraph.length();
    const auto after = std::partition_point(regions.begin(), regions.end(), [character](const PreviewRenderingCopyRegion &region) {
        return region.start <= character;
    });
    // The last region that starts at or before the character, and the one after it. With starts 10
    // and 50, character 30 gives k = 1, so regions 0 and 1 are tried.
    const int k = int(after - regions.begin());
    for (int candidate : {k - 1, k}) {
        if (candidate < 0 || candidate >= regions.size())
            continue;
        const PreviewRenderingCopyRegion &region = regions[candidate];
        // The paragraphs right before and after count as over it; after a frame Qt keeps an
        // empty block, which lies between.
        const bool near = (region.start < paragraphEnd && paragraphStart < region.end) || region.start == paragraphEnd
            || region.end == paragraphStart || region.end + 1 == paragraphStart;
        if (!near)
            continue;
        const std::optional<RegionPlacement> placed = placement(candidate);
        // The button counts as part of the region: centred on a low first row of a table it can
        // stick out above it, and would otherwise vanish as the pointer reached it.
        if (placed && placed->frame.united(placed->button).contains(contentPoint))
            return RegionHit{candidate, placed->frame, placed->button};
    }
    return std::nullopt;
}

std::optional<PreviewTextView::RegionPlacement> PreviewTextView::placement(int region) const
{
    const std::optional<QList<QRectF>> frames = cornerFrames(region);
    if (!frames)
        return std::nullopt;
    QRectF frame;
    for (const QRectF &corner : *frames)
        frame = frame.united(corner);
    // The region is tested before the button is first made, so its fixed size stands in until
    // then.
    const QSizeF size = m_copyButton ? QSizeF(m_copyButton->size()) : QSizeF(PreviewTextViewCopyButton::buttonSize);
    qreal x = 0;
    qreal y = 0;
    if (m_rendering.copyRegions[region].isTable()) {
        // On a table the button lines up with the right edge and the middle of the first row; on
        // code it sits 4 points inside the top right corner.
        x = frame.right() - size.width();
        y = frames->first().center().y() - size.height() / 2;
    } else {
        x = frame.right() - size.width() - buttonInset;
        y = frame.top() + buttonInset;
    }
    // While the region's top is out of sight the button follows the visible top, but stays
    // inside the region.
    y = std::max(y, std::min(contentOffset().y() + buttonInset, frame.bottom() - size.height() - buttonInset));
    return RegionPlacement{frame, QRectF(QPointF(x, y), size)};
}

// Gives all the corners or none: a region with one corner that cannot be placed would otherwise
// get a frame that is too small.
std::optional<QList<QRectF>> PreviewTextView::cornerFrames(int region) const
{
    if (region < 0 || region >= m_rendering.copyRegions.size() || !document())
        return std::nullopt;
    QList<QRectF> frames;
    for (const PreviewRenderingCorner &corner : m_rendering.copyRegions[region].corners) {
        const std::optional<QRectF> frame = cornerFrame(corner);
        if (!frame)
            return std::nullopt;
        frames.append(*frame);
    }
    if (frames.isEmpty())
        return std::nullopt;
    return frames;
}

std::optional<QRectF> PreviewTextView::cornerFrame(const PreviewRenderingCorner &corner) const
{
    QTextFrame *frame = corner.frame;
    // Positions past the end of the text or in the wrong order have no place in the document, so
    // no rectangle is given.
    if (!frame || corner.end > textLength() || corner.start > corner.end)
        return std::nullopt;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    auto *table = qobject_cast<QTextTable *>(frame);
    // An empty cell holds no character, yet it is a cell, and its row is laid out.
    if (corner.start == corner.end && !table)
        return std::nullopt;
    QRectF rect;
    // Three cases: a corner with a frame's boundaries is the whole frame, one inside a table is
    // the row of its cell, and any other is a range of lines in a frame, as tabAlignedTable
    // records for its rows.
    if (corner.start == frame->firstPosition() - 1 && corner.end == frame->lastPosition() + 1) {
        rect = PreviewRenderingFrame::drawnRect(layout, frame);
    } else if (table) {
        const QTextTableCell cell = table->cellAt(corner.start);
        if (!cell.isValid())
            return std::nullopt;
        rect = rowRect(table, cell.row());
    } else {
        rect = blocksRect(corner.start, corner.end);
        // The lines give the height, while left and right come from the frame, so that the button
        // sits at the table's edge and not at the end of a short row.
        const QRectF across = PreviewRenderingFrame::drawnRect(layout, frame);
        rect.setLeft(across.left());
        rect.setRight(across.right());
    }
    // Something this small has not been laid out to a usable size, so no button is placed on it.
    if (rect.width() <= 1 || rect.height() <= 1)
        return std::nullopt;
    return rect;
}

// Unites the blocks from the one holding `start` up to `end`. It goes on until the rectangle has
// some extent, so an empty range still yields the block it stands in.
QRectF PreviewTextView::blocksRect(int start, int end) const
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    QRectF rect;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && (rect.isNull() || block.position() < end);
         block = block.next())
        rect = rect.united(layout->blockBoundingRect(block));
    return rect;
}

QRectF PreviewTextView::rowRect(QTextTable *table, int row) const
{
    QRectF rect;
    for (int column = 0; column < table->columns(); ++column) {
        const QTextTableCell cell = table->cellAt(row, column);
        const QTextTableCellFormat format = cell.format().toTableCellFormat();
        // An empty cell starts and ends at the same position, so the range is stretched to one.
        // Block rectangles leave the cell's padding out, and it is added back to get the height of
        // the full row.
        rect = rect.united(blocksRect(cell.firstPosition(), std::max(cell.firstPosition() + 1, cell.lastPosition()))
                               .adjusted(-format.leftPadding(), -format.topPadding(), format.rightPadding(),
                                         format.bottomPadding()));
    }
    return rect;
}

bool PreviewTextView::copyRegion(int region)
{
    if (region < 0 || region >= m_rendering.copyRegions.size())
        return false;
    const QString text = m_rendering.copyRegions[region].copyText();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // The clipboard reports no failure: what it gives back tells.
    return clipboard->text() == text;
}

// The caller owns the returned menu. The standard menu is asked for with a document position,
// hence the offset added first.
QMenu *PreviewTextView::contextMenu(const QPoint &viewportPoint)
{
    const QPointF point = QPointF(viewportPoint) + contentOffset();
    QMenu *menu = createStandardContextMenu(point.toPoint());
    if (!menu)
        menu = new QMenu(this);
    const std::optional<RegionHit> hit = region(point);
    if (!hit)
        return menu;
    const int index = hit->index;
    auto *copy = new QAction(m_rendering.copyRegions[index].isTable() ? tr("Copy Table as Markdown") : tr("Copy Code Block"), menu);
    // The index is captured from the place of the right click, since the pointer leaves the region
    // to reach the menu.
    connect(copy, &QAction::triggered, this, [this, index] { copyRegion(index); });
    // Null for a menu with no entries; insertAction then appends, and no separator is needed.
    QAction *first = menu->actions().value(0);
    menu->insertAction(first, copy);
    if (first)
        menu->insertSeparator(first);
    return menu;
}

void PreviewTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenu(event->pos());
    // popup returns at once, so the menu has to outlive this call and delete itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QString PreviewTextView::selectedPlainText() const
{
    const QTextCursor selection = textCursor();
    if (!selection.hasSelection())
        return {};
    // The selection is cleaned in a scratch document, so the shown one and its cursor stay
    // untouched. The fragment keeps character formats, which is how the marked selectors are
    // recognised.
    QTextDocument copy;
    QTextCursor writer(&copy);
    writer.insertFragment(selection.selection());
    // The selectors written after task boxes go; the text's own stay.
    QList<std::pair<int, int>> selectors;
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(PreviewRenderingProperty::taskSelector))
                selectors.append({fragment.position(), fragment.length()});
        }
    }
    // Collected first, then removed from the back, since a removal shifts what follows it: with
    // selectors at 2 and 10, taking out 10 first leaves 2 valid.
    for (auto it = selectors.crbegin(); it != selectors.crend(); ++it) {
        writer.setPosition(it->first);
        writer.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        writer.removeSelectedText();
    }
    QString text = copy.toPlainText();
    // Figures stand in the text as this placeholder character, which means nothing once pasted
    // elsewhere.
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

// Qt calls this for copying and dragging and takes ownership of the result. Offering plain text
// alone keeps the preview's fonts and colours out of what is pasted.
QMimeData *PreviewTextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(selectedPlainText());
    return data;
}
