/*
 * Sets up the editing widget and holds its options. The constructor configures the viewport, gives
 * the layout its font and colour, then connects the layout's signals, which turn edits and row
 * changes into selection updates, repaints and scroll bar updates. Colour setters only store and
 * repaint, while wrapping and inset changes refresh the wrap width, then the scroll bars, then the
 * picture. The storage is held by plain pointer and not deleted here; the layout is a child object
 * and goes with the view.
 */
#include "Text/TextView.h"

#include "Text/TextLayout.h"
#include "Text/TextScrollBar.h"
#include "Text/UndoManager.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QScrollBar>
#include <QStyleHints>

// The view's other parts live in files named for what they hold: TextViewSelection,
// TextViewNavigation, TextViewMovement, TextViewEditing, TextViewUndo, TextViewClipboard (the
// clipboards and drag and drop), TextViewScrolling, TextViewDisplay, TextViewCommands (keys and
// the context menu), TextViewInputMethod and TextViewMouse.

TextView::TextView(TextStorage *storage, UndoManager *undoManager, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_storage(storage)
    , m_undoManager(undoManager)
    , m_layout(new TextLayout(storage, this))
{
    setVerticalScrollBar(new TextScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new TextScrollBar(Qt::Horizontal));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the viewport before a paint, so painting has to cover the whole exposed
    // area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events arrive only while a button is held.
    viewport()->setMouseTracking(false);

    const QPalette colors = palette();
    m_textColor = colors.color(QPalette::Text);
    m_backgroundColor = colors.color(QPalette::Base);
    m_selectionColor = colors.color(QPalette::Highlight);
    // 110 of 255 is about 43 percent opaque, so what lies beneath the selection shows through.
    m_selectionColor.setAlpha(110);
    m_insertionPointColor = m_textColor;
    m_layout->setFont(font());
    m_layout->setTextColor(m_textColor);

    m_cursorFlashTime = QGuiApplication::styleHints()->cursorFlashTime();
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, [this](int flashTime) {
        m_cursorFlashTime = flashTime;
        // The running timer would keep the old period.
        m_blinkTimer.stop();
        restartCaretBlink();
    });
    connect(m_layout, &TextLayout::textEdited, this, &TextView::followEdit);
    // Everything from the moved row down to the visible bottom is repainted. With a line height of
    // 20 and an inset height of 4, row 10 starts at 204. A width of 1 is enough, because
    // updateViewRect widens to whole rows by default.
    connect(m_layout, &TextLayout::rowsMoved, this, [this](qsizetype row) {
        const qreal top = qreal(row) * m_layout->lineHeight() + m_inset.height();
        updateViewRect(QRectF(0, top, 1, visibleRect().bottom() - top + 1));
    });
    // Both rows are included: rows 3 to 5 at line height 20 make a strip 60 tall.
    connect(m_layout, &TextLayout::rowsChanged, this, [this](qsizetype first, qsizetype last) {
        const qreal lineHeight = m_layout->lineHeight();
        updateViewRect(QRectF(0, qreal(first) * lineHeight + m_inset.height(), 1, qreal(last - first + 1) * lineHeight));
    });
    connect(m_layout, &TextLayout::extentChanged, this, &TextView::updateScrollBars);
    connect(m_layout, &TextLayout::needsDisplay, this,
            [this](TextRange range) { updateParagraphs(range.location, range.end()); });
    // Whatever the layout announced before the connections were made went unheard, so the first
    // scroll ranges are set directly.
    updateScrollBars();
}

TextView::~TextView() = default;

TextStorage *TextView::textStorage() const
{
    return m_storage;
}

TextLayout *TextView::textLayout() const
{
    return m_layout;
}

UndoManager *TextView::undoManager() const
{
    return m_undoManager;
}

void TextView::setUndoManager(UndoManager *undoManager)
{
    m_undoManager = undoManager;
    // The open step was registered with the previous manager; dropping it keeps later typing from
    // being joined to it.
    m_openStep.reset();
}

// --- Options ---------------------------------------------------------------------------------------

bool TextView::isEditable() const
{
    return m_editable;
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    setAttribute(Qt::WA_InputMethodEnabled, editable);
    // The input method deals with the focus object, so only a focused view needs to have it ask
    // again.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImReadOnly);
    restartCaretBlink();
    viewport()->update();
}

void TextView::setTextColor(const QColor &color)
{
    // The caret colour started as a copy of the text colour and does not follow it here; it has
    // its own setter.
    m_textColor = color;
    m_layout->setTextColor(color);
    viewport()->update();
}

QColor TextView::textColor() const
{
    return m_textColor;
}

void TextView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    viewport()->update();
}

QColor TextView::backgroundColor() const
{
    return m_backgroundColor;
}

void TextView::setSelectionColor(const QColor &color)
{
    m_selectionColor = color;
    viewport()->update();
}

QColor TextView::selectionColor() const
{
    return m_selectionColor;
}

void TextView::setInsertionPointColor(const QColor &color)
{
    m_insertionPointColor = color;
    updateCarets();
}

QColor TextView::insertionPointColor() const
{
    return m_insertionPointColor;
}

void TextView::setTabInterval(qreal points)
{
    m_layout->setTabInterval(points);
    viewport()->update();
}

qreal TextView::tabInterval() const
{
    return m_layout->tabInterval();
}

void TextView::setWrapsLines(bool wraps)
{
    if (wraps == m_layout->wrapsLines())
        return;
    setHorizontalScrollBarPolicy(wraps ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Wrapped text has no sideways scroll bar, so an old horizontal offset would leave the row
    // starts out of reach.
    if (wraps)
        horizontalScrollBar()->setValue(0);
    // The width is brought up to date before the layout switches modes, and the scroll bars come
    // last because wrapping changes the number of rows.
    updateWrapWidth();
    m_layout->setWrapsLines(wraps);
    updateScrollBars();
    viewport()->update();
}

bool TextView::wrapsLines() const
{
    return m_layout->wrapsLines();
}

void TextView::setTextContainerInset(const QSizeF &inset)
{
    m_inset = inset;
    // The wrap width is the view's width less the insets, so a new inset can rewrap the text and
    // change the scroll ranges.
    updateWrapWidth();
    updateScrollBars();
    viewport()->update();
}

QSizeF TextView::textContainerInset() const
{
    return m_inset;
}

QPointF TextView::textContainerOrigin() const
{
    return QPointF(m_inset.width(), m_inset.height());
}
