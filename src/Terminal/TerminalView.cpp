/*
 * Turns a child's output into a painted grid. Bytes come from m_pty through pump, m_screen parses
 * them in pieces, and the damage this leaves becomes widget updates at a limited rate through
 * scheduleRepaint. Titles, directories and bells met while parsing are kept in pending fields and
 * emitted by flushScreenReports after the parse. The scroll position is held as an absolute line
 * number, so it stays on its text while output arrives. The end of the child is announced after
 * its output is drained and drawn.
 */
#include "Terminal/TerminalView.h"

#include "Terminal/Pty.h"
#include "Terminal/TerminalPasteFilter.h"
#include "Terminal/TerminalSurface.h"
#include "Terminal/TerminalTitle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

// The xterm colours above the sixteen of the palette: a 6 × 6 × 6 cube, then 24 greys.
QColor extendedTerminalColor(int index)
{
    // Takes 16 to 255. Index 208 gives cube 192, so steps 5, 2 and 0 and the colour 255, 135, 0.
    if (index < 232) {
        const int cube = index - 16;
        const auto level = [](int step) { return step == 0 ? 0 : 55 + step * 40; };
        return QColor(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
    }
    // The greys run from 8 (index 232) to 238 (index 255).
    const int grey = 8 + (index - 232) * 10;
    return QColor(grey, grey, grey);
}

} // namespace

TerminalView::TerminalView(const TerminalEmulatorOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_screen(24, 80, options.scrollbackLines)
    , m_pty(std::make_unique<Pty>())
    , m_font(options.font)
{
    // Qt does not clear the background for an opaque widget, so painting has to cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->setCursor(Qt::ArrowCursor);
    // The bar counts down from the oldest line, the offset up from the newest: with a maximum of
    // 500, value 480 is offset 20.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) { setScrollOffset(m_scrollBar->maximum() - value); });
    m_pumpTimer.setSingleShot(true);
    // With no delay the timer still goes through the event loop, so input gets its turn between
    // two pumps.
    m_pumpTimer.setInterval(0);
    connect(&m_pumpTimer, &QTimer::timeout, this, &TerminalView::pump);
    m_repaintTimer.setSingleShot(true);
    connect(&m_repaintTimer, &QTimer::timeout, this, &TerminalView::applyDamage);
    m_sinceRepaint.start();
    connect(m_pty.get(), &Pty::readable, this, &TerminalView::onReadable);
    connect(m_pty.get(), &Pty::childExited, this, [this](std::optional<int> exitCode) {
        // Only noted here, because output written before the exit may still be unread; pump reads
        // it first.
        m_endPending = exitCode;
        m_outputSinceEnd = 0;
        schedulePump();
    });
    connectScreenEvents();
    rebuildColorTable();
    updateFontMetrics();
    resize(options.size);
    // Qt puts off the resize event of a hidden widget, so the grid is fitted here at once. It
    // needs the metrics and the scroll bar made above.
    updateGridSize();
}

TerminalView::~TerminalView() = default;

void TerminalView::connectScreenEvents()
{
    // The screen reports from inside libvterm's parser, which must not be entered again: the
    // reports that reach other code wait until the parse returns.
    TerminalScreen::Events events;
    events.output = [this](std::string_view bytes) { m_pty->enqueue(QByteArrayView(bytes.data(), qsizetype(bytes.size())), true); };
    events.title = [this](const QString &title) { m_pendingTitle = TerminalTitle::shown(title); };
    events.workingDirectory = [this](const QString &directory) { m_pendingDirectory = directory; };
    events.bell = [this] { ++m_pendingBells; };
    m_screen.setEvents(std::move(events));
}

std::expected<void, TerminalEmulatorError> TerminalView::startChild(const TerminalEmulatorLaunch &launch)
{
    // Bytes, a closed mark or an end left by an earlier child would otherwise be taken for the new
    // one's.
    m_pending.clear();
    m_pendingOffset = 0;
    m_outputClosed = false;
    m_endPending.reset();
    auto started = m_pty->start(launch, m_screen.rows(), m_screen.columns());
    m_childHasEnded = !started;
    updateCells();
    if (!started) {
        // As a child that could not run: it ended, without a code, once the caller is back.
        QMetaObject::invokeMethod(this, [this] { emit childEnded(std::nullopt); }, Qt::QueuedConnection);
        return started;
    }
    m_pty->resize(m_screen.rows(), m_screen.columns(), cellAreaWidth(), height());
    return {};
}

void TerminalView::terminate()
{
    m_pty->terminate();
    // Cleared after the call, so that an end noted by then is not announced by a later pump.
    m_endPending.reset();
    m_pumpTimer.stop();
}

bool TerminalView::isChildRunning() const
{
    return m_pty->hasChild();
}

bool TerminalView::childOwnsForeground() const
{
    return m_pty->childOwnsForeground();
}

QString TerminalView::terminalName() const
{
    return m_pty->terminalName();
}

qsizetype TerminalView::queuedInputBytes() const
{
    return m_pty->queuedBytes();
}

void TerminalView::writeToScreen(QByteArrayView bytes)
{
    m_screen.write(std::string_view(bytes.data(), std::size_t(bytes.size())));
    // The same closing steps as in pump, in the same order: the reports go out only once the
    // parser has returned.
    followScreenSwitch();
    flushScreenReports();
    scheduleRepaint();
}

bool TerminalView::sendText(const QString &text)
{
    if (m_pty->enqueue(text.toUtf8()))
        return true;
    ringBell();
    return false;
}

bool TerminalView::paste(const QString &text)
{
    // The marks come out through the screen's output, straight into the queue.
    const QByteArray bytes = TerminalPasteFilter::filtered(text).toUtf8();
    // The size is tested before the opening mark goes out, so a paste is queued whole or not
    // begun; a refusal halfway would leave the child waiting for the closing mark.
    if (m_pty->queuedBytes() + bytes.size() > Pty::writeQueueCap) {
        ringBell();
        return false;
    }
    m_screen.startPaste();
    m_pty->enqueue(bytes, true);
    m_screen.endPaste();
    scrollToBottom();
    return true;
}

void TerminalView::resetTerminal()
{
    m_screen.reset();
    m_scrolledTop.reset();
    m_selection.clear();
    // Set by hand so that the next followScreenSwitch does not take the reset for a switch.
    m_wasAlternateScreen = false;
    m_pendingTitle.reset();
    m_pendingDirectory.reset();
    redraw();
}

void TerminalView::redraw()
{
    // The whole cell area is updated below, so the separate damage has nothing left to tell.
    m_screen.clearDamage();
    syncScrollBar();
    updateCells();
}

void TerminalView::setTerminalFont(const QFont &font)
{
    m_font = font;
    updateFontMetrics();
    // Needs the new cell size, so it follows the metrics. It returns early when the grid keeps its
    // size, which is why the cells are updated separately.
    updateGridSize();
    updateCells();
}

void TerminalView::setColors(const TerminalEmulatorColors &colors)
{
    m_colors = colors;
    rebuildColorTable();
    updateCells();
}

void TerminalView::rebuildColorTable()
{
    for (int index = 0; index < 256; ++index)
        m_colorTable[std::size_t(index)] = index < 16 ? m_colors.ansi[std::size_t(index)] : extendedTerminalColor(index);
}

void TerminalView::updateFontMetrics()
{
    QFont font = m_font;
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setKerning(false);
    // Bit 0 of the index stands for bold and bit 1 for italic, so 3 is both.
    m_styledFonts = {font, font, font, font};
    m_styledFonts[1].setBold(true);
    m_styledFonts[2].setItalic(true);
    m_styledFonts[3].setBold(true);
    m_styledFonts[3].setItalic(true);
    m_glyphs.setFonts(m_styledFonts);
    const QFontMetricsF metrics(font);
    // At least 1, as updateGridSize divides by both sizes. The width may be a fraction; the height
    // is rounded up to whole pixels.
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max<qreal>(1, std::ceil(metrics.height()));
    m_ascent = metrics.ascent();
}

int TerminalView::cellAreaWidth() const
{
    return std::max(0, width() - m_scrollBar->sizeHint().width());
}

// The selection and the line scrolled to go with their text when a new width wraps the
// lines again.
void TerminalView::resizeScreen(int rows, int columns)
{
    std::array<TerminalScreen::Place, 5> places;
    const std::array<TerminalSelection::Point, 4> points = m_selection.points();
    // Places 0 to 3 are the selection's points and 4 is the scrolled top line. The resize moves
    // them in the array itself, so they are read back from it afterwards. With no selection or no
    // scrolled line the entries are still filled, but their results are ignored.
    for (std::size_t index = 0; index < points.size(); ++index)
        places[index] = {points[index].line, points[index].column, index % 2 == 1};
    places[4] = {m_scrolledTop.value_or(0), 0, false};
    m_screen.resize(rows, columns, places);
    if (!m_selection.isEmpty()) {
        std::array<TerminalSelection::Point, 4> moved;
        for (std::size_t index = 0; index < moved.size(); ++index)
            moved[index] = {places[index].line, places[index].column};
        m_selection.setPoints(moved);
    }
    if (m_scrolledTop)
        m_scrolledTop = places[4].line;
}

void TerminalView::updateGridSize()
{
    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(cellAreaWidth(), 0, barWidth, height());
    if (m_surface)
        m_surface->setGeometry(0, 0, cellAreaWidth(), height());
    // A part of a cell is not counted: 805 pixels at 10 a cell make 80 columns. A tiny view still
    // has one row and one column.
    const int columns = std::max(1, int(cellAreaWidth() / m_cellWidth));
    const int rows = std::max(1, int(height() / m_cellHeight));
    // The bar and the surface follow every change in pixels, above; the screen, the child and
    // listeners hear only of a change in cells.
    if (columns == m_screen.columns() && rows == m_screen.rows())
        return;
    resizeScreen(rows, columns);
    m_pty->resize(m_screen.rows(), m_screen.columns(), cellAreaWidth(), height());
    syncScrollBar();
    updateCells();
    emit sizeChanged(m_screen.columns(), m_screen.rows());
}

QSize TerminalView::sizeHint() const
{
    return QSize(int(std::ceil(80 * m_cellWidth)) + m_scrollBar->sizeHint().width(), int(std::ceil(24 * m_cellHeight)));
}

// ---- Output

void TerminalView::onReadable()
{
    // Parsed in this turn rather than the next: an echo is drawn a turn of the loop sooner.
    m_pty->setReadWatched(false);
    // A turn already booked would only repeat the pump below, which books another if it needs one.
    m_pumpTimer.stop();
    pump();
}

void TerminalView::schedulePump()
{
    if (!m_pumpTimer.isActive())
        m_pumpTimer.start();
}

// One turn of work, limited by parseBudgetMs. A new chunk is read only when the last is parsed to
// its end, and what time does not allow stays in m_pending from m_pendingOffset on. `drained`
// stays false when the clock, not a lack of output, ended the loop.
void TerminalView::pump()
{
    QElapsedTimer clock;
    clock.start();
    bool drained = false;
    while (clock.elapsed() < parseBudgetMs) {
        if (m_pendingOffset >= m_pending.size()) {
            m_pending.clear();
            m_pendingOffset = 0;
            // Tested only with nothing left to parse, so bytes read before the closing still reach
            // the screen.
            if (m_outputClosed) {
                drained = true;
                break;
            }
            const Pty::ReadResult result = m_pty->read(m_pending, readChunkBytes);
            if (result == Pty::ReadResult::Closed)
                m_outputClosed = true;
            if (result != Pty::ReadResult::Data) {
                drained = true;
                break;
            }
            if (m_endPending)
                m_outputSinceEnd += m_pending.size();
        }
        parsePending(clock);
    }
    // Set before scheduleRepaint, which picks its interval and its way of painting by it.
    m_flooding = !drained;
    followScreenSwitch();
    flushScreenReports();
    scheduleRepaint();
    if (!drained) {
        // More to read or parse: yield, and come back on the next turn. Meanwhile the pty is
        // read on a thread of its own, so that the turns go to parsing.
        m_pty->readOnThread();
        schedulePump();
        return;
    }
    // onReadable turned the watch off. It comes back once all is read, but not after a closing,
    // when no more can come.
    if (!m_outputClosed)
        m_pty->setReadWatched(true);
    finishIfEnded(true);
}

// The clock is looked at between pieces, so a turn overruns its budget by no more than the piece
// in hand.
void TerminalView::parsePending(const QElapsedTimer &clock)
{
    while (m_pendingOffset < m_pending.size() && clock.elapsed() < parseBudgetMs) {
        const qsizetype piece = std::min(parsePieceBytes, m_pending.size() - m_pendingOffset);
        m_screen.write(std::string_view(m_pending.constData() + m_pendingOffset, std::size_t(piece)));
        m_pendingOffset += piece;
    }
}

void TerminalView::finishIfEnded(bool outputDrained)
{
    if (!m_endPending || !(outputDrained || m_outputSinceEnd > outputAfterEndBytes))
        return;
    const std::optional<int> exitCode = *m_endPending;
    // Emptied before the signal, so a receiver that leads back here does not hear of the same end
    // twice.
    m_endPending.reset();
    // The last output is drawn before anyone hears of the end, without a cursor: nothing reads
    // what would be typed there.
    m_childHasEnded = true;
    // Taking the cursor away is no damage to the screen, so applyDamage alone could leave it
    // drawn.
    updateCells();
    applyDamage();
    emit childEnded(exitCode);
}

void TerminalView::flushScreenReports()
{
    // Each report is taken out before it is emitted, so a slot that writes to the screen cannot
    // send it again. Of several titles in one parse only the last is left.
    if (m_pendingTitle)
        emit titleChanged(*std::exchange(m_pendingTitle, std::nullopt));
    if (m_pendingDirectory)
        emit workingDirectoryReported(*std::exchange(m_pendingDirectory, std::nullopt));
    // Bells of one turn ring once, however many were counted.
    if (std::exchange(m_pendingBells, 0) > 0)
        ringBell();
}

void TerminalView::ringBell()
{
    emit bell();
}

void TerminalView::followScreenSwitch()
{
    // What was selected is not on the other screen; the alternate one has no scroll-back.
    if (m_screen.isAlternateScreen() == m_wasAlternateScreen)
        return;
    m_wasAlternateScreen = m_screen.isAlternateScreen();
    m_selection.clear();
    m_selecting = false;
    m_scrolledTop.reset();
    syncScrollBar();
    updateCells();
}

// ---- Scrolling back

int TerminalView::scrollOffset() const
{
    if (!m_scrolledTop || m_screen.isAlternateScreen())
        return 0;
    // With 1200 lines scrolled off and the top held at 1150 the offset is 50; after 30 more lines
    // it is 80 and the same text shows. Once that line has left the scroll-back, the clamp shows
    // the oldest one kept.
    return int(std::clamp<std::int64_t>(m_screen.scrolledOffLines() - *m_scrolledTop, 0, m_screen.scrollbackSize()));
}

void TerminalView::setScrollOffset(int lines)
{
    lines = m_screen.isAlternateScreen() ? 0 : std::clamp(lines, 0, m_screen.scrollbackSize());
    // A top line can be held while the offset is 0, as when the scroll-back is empty. Going to the
    // bottom must then still drop it, or the view would stop following new output.
    if (lines == scrollOffset() && (lines > 0) == m_scrolledTop.has_value())
        return;
    if (lines == 0)
        m_scrolledTop.reset();
    else
        m_scrolledTop = m_screen.scrolledOffLines() - lines;
    syncScrollBar();
    updateCells();
}

void TerminalView::scrollToBottom()
{
    setScrollOffset(0);
}

std::int64_t TerminalView::topLine() const
{
    return m_screen.scrolledOffLines() - scrollOffset();
}

void TerminalView::syncScrollBar()
{
    const int lines = m_screen.isAlternateScreen() ? 0 : m_screen.scrollbackSize();
    // A new range or value would otherwise come back through valueChanged and move the view while
    // the bar is being set.
    const QSignalBlocker blocker(m_scrollBar);
    m_scrollBar->setRange(0, lines);
    m_scrollBar->setPageStep(m_screen.rows());
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(lines - scrollOffset());
}

void TerminalView::updateCells()
{
    if (m_surface)
        m_surface->update();
    else
        update();
}

void TerminalView::updateCells(const QRegion &area)
{
    // The surface is painted whole, as its paintGL passes on its full rectangle, so `area` matters
    // only without one.
    if (m_surface)
        m_surface->update();
    else if (!m_flooding)
        // Output that came in a small burst (an echo, a prompt) is drawn and sent to the screen
        // now, not on a later turn: a person is waiting for it. Under a flood the frames are
        // left to the repaint manager, with the other widgets' changes.
        repaint(area);
    else
        update(area);
}

// ---- Drawing on the GPU

std::expected<void, QString> TerminalView::setDrawsOnGpu(bool onGpu)
{
    if (onGpu == drawsOnGpu())
        return {};
    if (!onGpu) {
        // The pointer is null before the widget goes, so code run by the deletion finds no
        // surface.
        delete std::exchange(m_surface, nullptr);
        update();
        return {};
    }
    // Tested before anything changes, so after a failure the view goes on drawing as it did.
    if (auto usable = TerminalSurface::checkContext(); !usable)
        return std::unexpected(usable.error());
    m_surface = new TerminalSurface([this](QPainter &painter, const QRect &area) { paintCells(painter, area); }, this);
    m_surface->setGeometry(0, 0, cellAreaWidth(), height());
    m_surface->show();
    m_scrollBar->raise();
    return {};
}

// ---- Repainting

void TerminalView::scheduleRepaint()
{
    // A running timer already stands for the next frame, which will take this damage too.
    if (!m_screen.hasDamage() || m_repaintTimer.isActive())
        return;
    const qint64 since = m_sinceRepaint.elapsed();
    const int interval = repaintInterval();
    // After a pause a change is drawn at once. Otherwise it waits for the rest: with an interval
    // of 16 and 10 ms gone, 6 ms more.
    if (since >= interval)
        applyDamage();
    else
        m_repaintTimer.start(int(interval - since));
}

int TerminalView::repaintInterval() const
{
    const bool keyJustTyped = m_sinceTyped.isValid() && m_sinceTyped.elapsed() < keyEchoWindowMs;
    // A flood lowers the frame rate, except shortly after a key, so that its echo is not held up.
    return m_flooding && !keyJustTyped ? floodRepaintIntervalMs : repaintIntervalMs;
}

void TerminalView::noteTyped()
{
    m_sinceTyped.start();
    // A frame already put off for a flood comes no later than the echo of a key would.
    if (!m_repaintTimer.isActive())
        return;
    // An overdue frame gives 0 rather than a negative delay. The timer is only ever brought
    // forward here.
    const qint64 due = std::max<qint64>(0, repaintIntervalMs - m_sinceRepaint.elapsed());
    if (due < m_repaintTimer.remainingTime())
        m_repaintTimer.start(int(due));
}

void TerminalView::applyDamage()
{
    // Direct calls also come here, and a timer left running would fire for a frame already dealt
    // with.
    m_repaintTimer.stop();
    if (!m_screen.hasDamage())
        return;
    syncScrollBar();
    // Damage is counted in rows of the live screen. After a scroll, or while scrolled back, those
    // are not the rows where the changes show, so everything is updated.
    if (m_screen.scrolledSinceDamageCleared() || scrollOffset() > 0 || !m_selection.isEmpty())
        updateCells();
    else
        updateCells(damagedArea());
    // Cleared only now, since damagedArea reads it.
    m_screen.clearDamage();
    m_sinceRepaint.restart();
}

QRegion TerminalView::damagedArea() const
{
    // The changed cells and one on either side, for a glyph that reaches into its neighbour;
    // a span reaching the last column takes the strip beyond it too. Rows of one span are one
    // rectangle.
    QRegion area;
    const auto columnEdge = [this](int column) {
        return column >= m_screen.columns() ? cellAreaWidth() : int(columnLeft(std::max(column, 0)));
    };
    for (int row = 0; row < m_screen.rows(); ++row) {
        const std::pair<int, int> columns = m_screen.damagedColumns(row);
        if (columns.first >= columns.second)
            continue;
        int last = row;
        // Rows 3 to 5 with the same span become one rectangle, and the outer loop goes on at 6.
        while (last + 1 < m_screen.rows() && m_screen.damagedColumns(last + 1) == columns)
            ++last;
        // Rounded outwards, so a cell edge within a pixel is covered.
        const int top = int(std::floor(row * m_cellHeight));
        const int bottom = int(std::ceil((last + 1) * m_cellHeight));
        const int left = columnEdge(columns.first - 1);
        // The second column is exclusive: for a span of 10 to 12 the rectangle runs from the left
        // of column 9 to the left of 13.
        area += QRect(left, top, columnEdge(columns.second + 1) - left, bottom - top);
        row = last;
    }
    return area;
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateGridSize();
}
