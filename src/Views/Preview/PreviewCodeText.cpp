/*
 * Draws and selects code from a flat table of pieces instead of one text document. The constructor
 * measures the font and cuts the text into lines and pieces, each with its offset, x and width;
 * painting and hit testing then search that table by position and get a piece's layout from
 * `layoutOf`, which shapes it at first need and keeps it. `m_pieces` and `m_layouts` run in
 * parallel, index for index. The selection is two offsets into the whole text, changed through
 * `select`, and the mouse and keyboard handlers build on that.
 */
#include "Views/Preview/PreviewCodeText.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The range matches the advance table, 0x20 to 0x7E. Empty text passes and so measures 0 wide
// without a layout; a tab fails, so a piece containing one is shaped.
bool isPrintableAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// Where a piece of `line` starting at `start` ends: `pieceLength` on, moved back to a grapheme
// boundary so that no character is split between two layouts.
qsizetype codePieceEnd(QStringView line, qsizetype start, qsizetype pieceLength)
{
    qsizetype end = start + pieceLength;
    if (end >= line.size())
        return line.size();
    // Clusters are short: a window around the cut tells where the nearest one starts, without
    // reading the whole line.
    const qsizetype from = std::max(start, end - 64);
    const QStringView window = line.mid(from, std::min<qsizetype>(line.size(), end + 64) - from);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, window.constData(), window.size());
    graphemes.setPosition(end - from);
    // If a two-unit character starts at 4095, a cut at 4096 falls inside it: the window starts at
    // 4032, the boundary before position 64 is 63, and the piece ends at 4095.
    if (!graphemes.isAtBoundary()) {
        const qsizetype previous = graphemes.toPreviousBoundary();
        // Position 0 is merely the window's edge and -1 means that no boundary was found. The cut
        // then stays where it was, so the piece is never empty and the caller's loop moves on.
        if (previous > 0)
            end = from + previous;
    }
    return end;
}

} // namespace

PreviewCodeText::PreviewCodeText(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_colour(colour)
{
    // Without kerning a run of ASCII is as wide as its characters' advances added up, so it
    // can be measured without being shaped.
    m_font.setKerning(false);
    const QFontMetricsF metrics(m_font);
    // A whole number of pixels, so that every line's top, a multiple of it, falls on a whole
    // pixel.
    m_lineHeight = std::ceil(metrics.lineSpacing());
    m_ascent = metrics.ascent();
    for (char16_t c = 0x20; c < 0x7F; ++c)
        m_asciiAdvances[c - 0x20] = metrics.horizontalAdvance(QChar(c));
    setFont(m_font);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes last because cutting measures with the advances and the font without kerning that are
    // set up above.
    cutIntoPieces();
}

PreviewCodeText::~PreviewCodeText() = default;

std::unique_ptr<QTextLayout> PreviewCodeText::makeLayout(const QString &piece) const
{
    auto layout = std::make_unique<QTextLayout>(piece, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(1e7);
    layout->endLayout();
    return layout;
}

// Fills the table line by line. For "ab\n\ncd" the pieces start at 0, 3 and 4 with lengths 2, 0
// and 2, and the line starts are 0, 1, 2 and the closing 3. Newlines belong to no piece.
void PreviewCodeText::cutIntoPieces()
{
    qsizetype lineStart = 0;
    qsizetype line = 0;
    while (true) {
        qsizetype lineEnd = m_text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = m_text.size();
        const QStringView lineText = QStringView(m_text).mid(lineStart, lineEnd - lineStart);
        m_lineStarts.append(m_pieces.size());
        qreal x = 0;
        qsizetype start = 0;
        // The body runs once even for an empty line, so each line has at least one piece;
        // `offsetAt` relies on that.
        do {
            const qsizetype end = codePieceEnd(lineText, start, pieceLength);
            const QStringView pieceText = lineText.mid(start, end - start);
            std::unique_ptr<QTextLayout> layout;
            qreal width = 0;
            if (isPrintableAscii(pieceText)) {
                for (const QChar c : pieceText)
                    width += m_asciiAdvances[c.unicode() - 0x20];
            } else {
                // Shaped now to be measured; kept for painting.
                layout = makeLayout(pieceText.toString());
                width = layout->lineAt(0).naturalTextWidth();
            }
            m_pieces.append(Piece{line, lineStart + start, end - start, x, width});
            // Null for an ASCII piece, but still appended, to keep the indexes equal to those of
            // `m_pieces`.
            m_layouts.push_back(std::move(layout));
            x += width;
            start = end;
        } while (start < lineText.size());
        m_width = std::max(m_width, x);
        // A newline at the very end does not stop the loop here: "a\n" goes round once more and
        // gets an empty second line. Empty text gives one line.
        if (lineEnd >= m_text.size())
            break;
        lineStart = lineEnd + 1;
        ++line;
    }
    // The closing entry lets `piecesOfLine` read the entry after the last line, and makes the line
    // count the list's size minus one.
    m_lineStarts.append(m_pieces.size());
}

QTextLayout &PreviewCodeText::layoutOf(qsizetype index) const
{
    std::unique_ptr<QTextLayout> &layout = m_layouts[size_t(index)];
    if (!layout)
        layout = makeLayout(m_text.mid(m_pieces[index].start, m_pieces[index].length));
    return *layout;
}

qsizetype PreviewCodeText::shapedPieces() const
{
    return std::count_if(m_layouts.begin(), m_layouts.end(), [](const auto &layout) { return bool(layout); });
}

std::pair<qsizetype, qsizetype> PreviewCodeText::piecesOfLine(qsizetype line) const
{
    return {m_lineStarts[line], m_lineStarts[line + 1]};
}

QSize PreviewCodeText::sizeHint() const
{
    const qreal height = m_lineHeight * qreal(m_lineStarts.size() - 1);
    // Both sides are capped at the largest size Qt allows a widget.
    return QSize(int(std::min<qreal>(std::ceil(m_width), QWIDGETSIZE_MAX)),
                 int(std::min<qreal>(std::ceil(height), QWIDGETSIZE_MAX)));
}

QSize PreviewCodeText::minimumSizeHint() const
{
    return sizeHint();
}

void PreviewCodeText::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    const QRect exposed = event->rect();
    const qsizetype lines = m_lineStarts.size() - 1;
    const qsizetype first = std::clamp<qsizetype>(qsizetype(exposed.top() / m_lineHeight), 0, lines);
    const qsizetype last = std::clamp<qsizetype>(qsizetype(exposed.bottom() / m_lineHeight) + 1, 0, lines);
    const qsizetype selectionStart = std::min(m_anchor, m_position);
    const qsizetype selectionEnd = std::max(m_anchor, m_position);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    for (qsizetype line = first; line < last; ++line) {
        const auto [begin, end] = piecesOfLine(line);
        // The first piece that reaches into the exposed rectangle.
        auto from = std::upper_bound(m_pieces.begin() + begin, m_pieces.begin() + end, qreal(exposed.left()),
                                     [](qreal x, const Piece &piece) { return x < piece.x + piece.width; });
        // Stopping at the right edge matters: `layoutOf` would shape each further piece, though
        // nothing of it shows.
        for (auto it = from; it != m_pieces.begin() + end && it->x <= exposed.right(); ++it) {
            const qsizetype index = it - m_pieces.begin();
            QTextLayout &layout = layoutOf(index);
            QList<QTextLayout::FormatRange> selections;
            // The selection is cut to this piece and made relative to its start. With pieces of
            // 4096, a selection from 4000 to 5000 covers 96 characters from 4000 in the first and
            // 904 from 0 in the second.
            const qsizetype start = std::max(selectionStart, it->start);
            const qsizetype stop = std::min(selectionEnd, it->start + it->length);
            if (stop > start) {
                selected.start = int(start - it->start);
                selected.length = int(stop - start);
                selections.append(selected);
            }
            const QTextLine textLine = layout.lineAt(0);
            // A piece with fallback fonts can have a larger ascent than the code font. Shifting by
            // the difference puts all pieces of a line on one baseline.
            const QPointF origin(it->x, qreal(line) * m_lineHeight + m_ascent - textLine.ascent());
            layout.draw(&painter, origin, selections);
        }
    }
}

qsizetype PreviewCodeText::offsetAt(QPointF position) const
{
    const qsizetype lines = m_lineStarts.size() - 1;
    // Positions above or below the text count as its first or last line.
    const qsizetype line = std::clamp<qsizetype>(qsizetype(std::floor(position.y() / m_lineHeight)), 0, lines - 1);
    const auto [begin, end] = piecesOfLine(line);
    auto it = std::upper_bound(m_pieces.begin() + begin, m_pieces.begin() + end, position.x(),
                               [](qreal x, const Piece &piece) { return x < piece.x + piece.width; });
    // Right of the line's end no piece matches; the last one is taken, and the offset becomes the
    // end of the line.
    if (it == m_pieces.begin() + end)
        --it;
    const qsizetype index = it - m_pieces.begin();
    const int inPiece = layoutOf(index).lineAt(0).xToCursor(position.x() - it->x);
    return it->start + std::clamp<qsizetype>(inPiece, 0, it->length);
}

QString PreviewCodeText::selectedText() const
{
    const qsizetype start = std::min(m_anchor, m_position);
    return m_text.mid(start, std::max(m_anchor, m_position) - start);
}

void PreviewCodeText::select(qsizetype start, qsizetype end)
{
    // `start` is the end that stays put and may lie after `end`, as when dragging backwards;
    // readers sort the two themselves.
    m_anchor = std::clamp<qsizetype>(start, 0, m_text.size());
    m_position = std::clamp<qsizetype>(end, 0, m_text.size());
    update();
}

void PreviewCodeText::selectAll()
{
    select(0, m_text.size());
}

void PreviewCodeText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qsizetype at = offsetAt(event->position());
    // With Shift the old anchor is kept, so the click extends the selection; otherwise it
    // collapses to the clicked offset.
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : at, at);
}

void PreviewCodeText::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    select(m_anchor, offsetAt(event->position()));
}

void PreviewCodeText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qsizetype at = offsetAt(event->position());
    const qsizetype lineStart = m_text.lastIndexOf(u'\n', at - 1) + 1;
    qsizetype lineEnd = m_text.indexOf(u'\n', at);
    if (lineEnd < 0)
        lineEnd = m_text.size();
    const QStringView line = QStringView(m_text).mid(lineStart, lineEnd - lineStart);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, line.constData(), line.size());
    words.setPosition(at - lineStart);
    // On a boundary, the segment starting there is taken, otherwise the one around the offset: in
    // "foo bar", offset 5 selects 4 to 7, and offset 3 selects the space.
    qsizetype start = words.isAtBoundary() ? words.position() : words.toPreviousBoundary();
    if (start < 0)
        start = 0;
    words.setPosition(start);
    qsizetype end = words.toNextBoundary();
    // At the end of a line there is no next boundary, so the selection comes out empty.
    if (end < 0)
        end = line.size();
    select(lineStart + start, lineStart + end);
}

void PreviewCodeText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        // Without a selection the clipboard keeps its content, but the key still counts as
        // handled.
        if (m_anchor != m_position)
            QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewCodeText::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Losing focus drops the selection, except to a popup such as a menu, where it is still wanted
    // afterwards.
    if (event->reason() != Qt::PopupFocusReason)
        select(m_position, m_position);
}
