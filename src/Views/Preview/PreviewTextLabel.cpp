/*
 * Shows a text document as a label that does its own measuring, selecting, copying and link
 * handling. Measuring, painting and hit testing share one document and its text width, so they
 * call layOutAt before they rely on the layout. Measured sizes are kept until forgetSizes drops
 * them. A left press records its place and link, a move beyond the drag distance turns it into a
 * selection, and a release without such a move can open the link.
 */
#include "Views/Preview/PreviewTextLabel.h"

#include "Views/Preview/PreviewLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cmath>

PreviewTextLabel::PreviewTextLabel(std::unique_ptr<QTextDocument> document, QWidget *parent)
    : QWidget(parent)
    , m_document(std::move(document))
    , m_selection(m_document.get())
{
    m_document->setDocumentMargin(0);
    m_document->setUndoRedoEnabled(false);
    // Moves with no button held must arrive too, or the cursor could not change over links.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy([] {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        return policy;
    }());
    setCursor(Qt::IBeamCursor);
    connect(m_document.get(), &QTextDocument::contentsChanged, this, &PreviewTextLabel::forgetSizes);
}

PreviewTextLabel::~PreviewTextLabel() = default;

QString PreviewTextLabel::text() const
{
    return m_document->toPlainText();
}

void PreviewTextLabel::setWraps(bool wraps)
{
    m_wraps = wraps;
    QTextOption option = m_document->defaultTextOption();
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_document->setDefaultTextOption(option);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wraps);
    // Unwrapped text has one fitting width, so the layout may neither stretch nor squeeze the
    // label.
    policy.setHorizontalPolicy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    setSizePolicy(policy);
    forgetSizes();
    updateGeometry();
}

void PreviewTextLabel::setLineSpacing(qreal spacing)
{
    QTextCursor cursor(m_document.get());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // The spacing is added to each line's own height. Merging the format leaves the blocks' other
    // settings as they are.
    format.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    forgetSizes();
    updateGeometry();
}

void PreviewTextLabel::setSelectable(bool selectable)
{
    m_selectable = selectable;
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!selectable)
        m_selection.clearSelection();
}

QString PreviewTextLabel::selectedText() const
{
    return m_selection.selection().toPlainText();
}

void PreviewTextLabel::selectAll()
{
    m_selection.select(QTextCursor::Document);
    update();
}

void PreviewTextLabel::layOutAt(qreal width) const
{
    // A text width of -1 means no limit. Wrapped text gets at least 1, so even a request for -1 is
    // laid out at 1.
    const qreal wanted = m_wraps ? std::max<qreal>(width, 1) : -1;
    if (m_document->textWidth() != wanted)
        m_document->setTextWidth(wanted);
}

void PreviewTextLabel::forgetSizes()
{
    m_sizeHint.reset();
    m_heights.fill({});
    m_nextHeight = 0;
}

QSize PreviewTextLabel::sizeHint() const
{
    if (m_sizeHint)
        return *m_sizeHint;
    layOutAt(-1);
    const qreal ideal = m_document->idealWidth();
    if (!m_wraps) {
        const QSizeF size = m_document->size();
        // Rounding up keeps text 41.2 wide whole; 41 would cut its edge.
        m_sizeHint = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    } else {
        const int width = int(std::ceil(ideal));
        // heightForWidth may lay the document out again at this width, so the ideal width is read
        // before it.
        m_sizeHint = QSize(width, heightForWidth(width));
    }
    return *m_sizeHint;
}

QSize PreviewTextLabel::minimumSizeHint() const
{
    if (!m_wraps)
        return sizeHint();
    // At the greatest widget width hardly any line wraps, which gives the lowest height the text
    // can have.
    return {0, heightForWidth(QWIDGETSIZE_MAX)};
}

bool PreviewTextLabel::hasHeightForWidth() const
{
    return m_wraps;
}

int PreviewTextLabel::heightForWidth(int width) const
{
    for (const Height &known : m_heights) {
        if (known.width == width)
            return known.height;
    }
    layOutAt(width);
    const int height = int(std::ceil(m_document->size().height()));
    // The slots are filled in turn and the oldest is overwritten: with four of them, slot 3 is
    // followed by slot 0.
    m_heights[m_nextHeight] = {width, height};
    m_nextHeight = (m_nextHeight + 1) % qsizetype(m_heights.size());
    return height;
}

void PreviewTextLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutAt(width());
}

void PreviewTextLabel::paintEvent(QPaintEvent *event)
{
    // A size query may have left the document at another width since the last resize, so the
    // widget's own width is set again.
    layOutAt(width());
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = event->rect();
    context.palette = palette();
    if (m_selection.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = m_selection;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    painter.setClipRect(event->rect());
    m_document->documentLayout()->draw(&painter, context);
}

int PreviewTextLabel::positionAt(QPointF position) const
{
    layOutAt(width());
    // A miss is reported as -1 and becomes position 0, which a text cursor can take.
    return std::max(0, m_document->documentLayout()->hitTest(position, Qt::FuzzyHit));
}

QUrl PreviewTextLabel::linkAt(QPointF position) const
{
    layOutAt(width());
    const QString href = m_document->documentLayout()->anchorAt(position);
    return href.isEmpty() ? QUrl() : QUrl(href, QUrl::StrictMode);
}

void PreviewTextLabel::activateLink(QPointF position)
{
    const QUrl url = linkAt(position);
    if (url.isEmpty())
        return;
    // Only the answer openInWindow passes the URL on to the listeners of the signal.
    if (PreviewLinks::follow(url) == PreviewLinks::Action::openInWindow)
        emit fileLinkActivated(url);
}

void PreviewTextLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressPosition = event->position();
    m_pressedLink = linkAt(event->position());
    m_dragged = false;
    if (m_selectable) {
        // Moving without KeepAnchor drops the earlier selection and sets the anchor from which a
        // drag extends.
        m_selection.setPosition(positionAt(event->position()));
        update();
    }
}

void PreviewTextLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        const bool overLink = !linkAt(event->position()).isEmpty();
        setCursor(overLink ? Qt::PointingHandCursor : m_selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
        event->ignore();
        return;
    }
    // The distance is the sum of both axes: with a limit of 10, a move of (6, 4) is a drag. The
    // flag stays set until the next press, even if the pointer comes back.
    if ((event->position() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
        m_dragged = true;
    if (m_selectable && m_dragged) {
        m_selection.setPosition(positionAt(event->position()), QTextCursor::KeepAnchor);
        update();
    }
}

void PreviewTextLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Press and release must meet the same link; sliding off it before letting go cancels the
    // click.
    if (!m_dragged && !m_pressedLink.isEmpty() && linkAt(event->position()) == m_pressedLink)
        activateLink(event->position());
    m_pressedLink.clear();
}

void PreviewTextLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_selection.setPosition(positionAt(event->position()));
    m_selection.select(QTextCursor::WordUnderCursor);
    // With the flag set, moving on with the button held extends the selection at once, with no
    // distance to cross first.
    m_dragged = true;
    update();
}

void PreviewTextLabel::keyPressEvent(QKeyEvent *event)
{
    // With nothing selected, the key goes to the base class and the clipboard keeps its contents.
    if (m_selectable && event->matches(QKeySequence::Copy) && m_selection.hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (m_selectable && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewTextLabel::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A popup, such as a menu, borrows the focus, so the selection outlives it; any other loss of
    // focus clears it.
    if (event->reason() != Qt::PopupFocusReason && m_selection.hasSelection()) {
        m_selection.clearSelection();
        update();
    }
}
