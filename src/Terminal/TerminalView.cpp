#include "Terminal/TerminalView.h"

#include "Terminal/Pty.h"
#include "Terminal/TerminalKeys.h"
#include "Terminal/TerminalPasteFilter.h"
#include "Terminal/TerminalSurface.h"
#include "Terminal/TerminalTitle.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <cmath>

namespace {

// The xterm colours above the sixteen of the palette: a 6 × 6 × 6 cube, then 24 greys.
QColor extendedTerminalColor(int index)
{
    if (index < 232) {
        const int cube = index - 16;
        const auto level = [](int step) { return step == 0 ? 0 : 55 + step * 40; };
        return QColor(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
    }
    const int grey = 8 + (index - 232) * 10;
    return QColor(grey, grey, grey);
}

int styleIndex(std::uint16_t attributes)
{
    return (attributes & TerminalAttribute::bold ? 1 : 0) + (attributes & TerminalAttribute::italic ? 2 : 0);
}

// libvterm's modifier bits for a mouse report. Shift never reaches one: with Shift held the
// mouse selects.
int vtermMouseModifiers(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ControlModifier ? VTERM_MOD_CTRL : 0) | (modifiers & Qt::AltModifier ? VTERM_MOD_ALT : 0);
}

int vtermMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// The wheel scrolls three lines a notch (an angle of 120).
constexpr int wheelNotch = 120;
constexpr int wheelLinesPerNotch = 3;

} // namespace

TerminalView::TerminalView(const TerminalEmulatorOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_screen(24, 80, options.scrollbackLines)
    , m_pty(std::make_unique<Pty>())
    , m_font(options.font)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->setCursor(Qt::ArrowCursor);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) { setScrollOffset(m_scrollBar->maximum() - value); });
    m_pumpTimer.setSingleShot(true);
    m_pumpTimer.setInterval(0);
    connect(&m_pumpTimer, &QTimer::timeout, this, &TerminalView::pump);
    m_repaintTimer.setSingleShot(true);
    connect(&m_repaintTimer, &QTimer::timeout, this, &TerminalView::applyDamage);
    m_sinceRepaint.start();
    connect(m_pty.get(), &Pty::readable, this, &TerminalView::onReadable);
    connect(m_pty.get(), &Pty::childExited, this, [this](std::optional<int> exitCode) {
        m_endPending = exitCode;
        m_outputSinceEnd = 0;
        schedulePump();
    });
    connectScreenEvents();
    rebuildColorTable();
    updateFontMetrics();
    resize(options.size);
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
    m_pending.clear();
    m_pendingOffset = 0;
    m_outputClosed = false;
    m_endPending.reset();
    auto started = m_pty->start(launch, m_screen.rows(), m_screen.columns());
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
    m_endPending.reset();
    m_pumpTimer.stop();
}

bool TerminalView::isChildRunning() const
{
    return m_pty->hasChild();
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
    m_wasAlternateScreen = false;
    m_pendingTitle.reset();
    m_pendingDirectory.reset();
    redraw();
}

void TerminalView::redraw()
{
    m_screen.clearDamage();
    syncScrollBar();
    updateCells();
}

void TerminalView::setTerminalFont(const QFont &font)
{
    m_font = font;
    updateFontMetrics();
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
    m_styledFonts = {font, font, font, font};
    m_styledFonts[1].setBold(true);
    m_styledFonts[2].setItalic(true);
    m_styledFonts[3].setBold(true);
    m_styledFonts[3].setItalic(true);
    m_glyphs.setFonts(m_styledFonts);
    const QFontMetricsF metrics(font);
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max<qreal>(1, std::ceil(metrics.height()));
    m_ascent = metrics.ascent();
}

int TerminalView::cellAreaWidth() const
{
    return std::max(0, width() - m_scrollBar->sizeHint().width());
}

void TerminalView::updateGridSize()
{
    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(cellAreaWidth(), 0, barWidth, height());
    if (m_surface)
        m_surface->setGeometry(0, 0, cellAreaWidth(), height());
    const int columns = std::max(1, int(cellAreaWidth() / m_cellWidth));
    const int rows = std::max(1, int(height() / m_cellHeight));
    if (columns == m_screen.columns() && rows == m_screen.rows())
        return;
    m_screen.resize(rows, columns);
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
    m_pty->setReadWatched(false);
    schedulePump();
}

void TerminalView::schedulePump()
{
    if (!m_pumpTimer.isActive())
        m_pumpTimer.start();
}

void TerminalView::pump()
{
    QElapsedTimer clock;
    clock.start();
    bool drained = false;
    while (clock.elapsed() < parseBudgetMs) {
        if (m_pendingOffset >= m_pending.size()) {
            m_pending.clear();
            m_pendingOffset = 0;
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
    m_flooding = !drained;
    followScreenSwitch();
    flushScreenReports();
    scheduleRepaint();
    if (!drained) {
        // More to read or parse: yield, and come back on the next turn.
        schedulePump();
        return;
    }
    if (!m_outputClosed)
        m_pty->setReadWatched(true);
    finishIfEnded(true);
}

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
    m_endPending.reset();
    // The last output is drawn before anyone hears of the end.
    applyDamage();
    emit childEnded(exitCode);
}

void TerminalView::flushScreenReports()
{
    if (m_pendingTitle)
        emit titleChanged(*std::exchange(m_pendingTitle, std::nullopt));
    if (m_pendingDirectory)
        emit workingDirectoryReported(*std::exchange(m_pendingDirectory, std::nullopt));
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
    return int(std::clamp<std::int64_t>(m_screen.scrolledOffLines() - *m_scrolledTop, 0, m_screen.scrollbackSize()));
}

void TerminalView::setScrollOffset(int lines)
{
    lines = m_screen.isAlternateScreen() ? 0 : std::clamp(lines, 0, m_screen.scrollbackSize());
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

void TerminalView::updateCells(const QRect &area)
{
    if (m_surface)
        m_surface->update();
    else
        update(area);
}

// ---- Drawing on the GPU

std::expected<void, QString> TerminalView::setDrawsOnGpu(bool onGpu)
{
    if (onGpu == drawsOnGpu())
        return {};
    if (!onGpu) {
        delete std::exchange(m_surface, nullptr);
        update();
        return {};
    }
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
    if (!m_screen.hasDamage() || m_repaintTimer.isActive())
        return;
    const qint64 since = m_sinceRepaint.elapsed();
    const int interval = repaintInterval();
    if (since >= interval)
        applyDamage();
    else
        m_repaintTimer.start(int(interval - since));
}

int TerminalView::repaintInterval() const
{
    const bool keyJustTyped = m_sinceTyped.isValid() && m_sinceTyped.elapsed() < keyEchoWindowMs;
    return m_flooding && !keyJustTyped ? floodRepaintIntervalMs : repaintIntervalMs;
}

void TerminalView::noteTyped()
{
    m_sinceTyped.start();
    // A frame already put off for a flood comes no later than the echo of a key would.
    if (!m_repaintTimer.isActive())
        return;
    const qint64 due = std::max<qint64>(0, repaintIntervalMs - m_sinceRepaint.elapsed());
    if (due < m_repaintTimer.remainingTime())
        m_repaintTimer.start(int(due));
}

void TerminalView::applyDamage()
{
    m_repaintTimer.stop();
    if (!m_screen.hasDamage())
        return;
    syncScrollBar();
    if (m_screen.scrolledSinceDamageCleared() || scrollOffset() > 0 || !m_selection.isEmpty()) {
        updateCells();
    } else {
        for (int row = 0; row < m_screen.rows(); ++row) {
            if (!m_screen.isDamaged(row))
                continue;
            int last = row;
            while (last + 1 < m_screen.rows() && m_screen.isDamaged(last + 1))
                ++last;
            const int top = int(std::floor(row * m_cellHeight));
            const int bottom = int(std::ceil((last + 1) * m_cellHeight));
            updateCells(QRect(0, top, cellAreaWidth(), bottom - top));
            row = last;
        }
    }
    m_screen.clearDamage();
    m_sinceRepaint.restart();
}

// ---- Drawing

QColor TerminalView::resolve(const TerminalColor &color, bool bold) const
{
    switch (color.kind) {
    case TerminalColor::DefaultForeground:
        return m_screen.isReverseVideo() ? m_colors.background : m_colors.foreground;
    case TerminalColor::DefaultBackground:
        return m_screen.isReverseVideo() ? m_colors.foreground : m_colors.background;
    case TerminalColor::Indexed:
        return m_colorTable[bold && m_colors.brightColours && color.red < 8 ? color.red + 8 : color.red];
    case TerminalColor::Rgb:
        break;
    }
    return QColor(color.red, color.green, color.blue);
}

void TerminalView::paintEvent(QPaintEvent *event)
{
    if (m_surface)
        return;
    QPainter painter(this);
    paintCells(painter, event->rect());
}

void TerminalView::paintCells(QPainter &painter, const QRect &area) const
{
    const QColor background = resolve({TerminalColor::DefaultBackground}, false);
    painter.fillRect(area, background);
    const int first = std::max(0, int(area.top() / m_cellHeight));
    const int last = std::min(m_screen.rows() - 1, int(area.bottom() / m_cellHeight));
    const int offset = scrollOffset();
    const std::int64_t top = topLine();
    for (int index = first; index <= last; ++index) {
        const std::pair<int, int> selected = m_selection.columnsOn(top + index, m_screen.columns());
        const int line = m_screen.scrollbackSize() - offset + index;
        if (line < m_screen.scrollbackSize()) {
            const TerminalRow &row = m_screen.scrollbackRow(line);
            paintRow(painter, row, index, selected);
        } else {
            paintRow(painter, m_screen.row(line - m_screen.scrollbackSize()), index, selected);
        }
    }
    // The glyphs of every row at once, a call per font and colour: a glyph reaching below its
    // row is no longer cut off by the next row's background.
    paintGlyphBatches(painter);
    if (offset == 0)
        paintCursor(painter);
}

qreal TerminalView::columnLeft(int column) const
{
    return std::round(column * m_cellWidth);
}

std::pair<QColor, QColor> TerminalView::cellColors(const TerminalCell &cell, int column, std::pair<int, int> selected) const
{
    QColor foreground = resolve(cell.foreground, cell.attributes & TerminalAttribute::bold);
    QColor background = resolve(cell.background, false);
    if (cell.attributes & TerminalAttribute::reverse)
        std::swap(foreground, background);
    if (column >= selected.first && column < selected.second)
        background = m_colors.selection;
    return {foreground, background};
}

void TerminalView::paintRow(QPainter &painter, const TerminalRow &row, int y, std::pair<int, int> selected) const
{
    const qreal top = y * m_cellHeight;
    const int count = std::min(int(row.cells.size()), m_screen.columns());
    paintRowBackground(painter, row, top, count, selected);
    paintRowText(painter, row, top, count, selected);
    // The selection goes on past the row's last written cell.
    const int selectedFrom = std::max(selected.first, count);
    if (selectedFrom < selected.second) {
        const qreal left = columnLeft(selectedFrom);
        painter.fillRect(QRectF(left, top, columnLeft(selected.second) - left, m_cellHeight), m_colors.selection);
    }
}

void TerminalView::paintRowBackground(QPainter &painter, const TerminalRow &row, qreal top, int count, std::pair<int, int> selected) const
{
    // Equal backgrounds side by side are one rectangle; the tail of a wide character takes its
    // head's.
    const QColor defaultBackground = resolve({TerminalColor::DefaultBackground}, false);
    const auto backgroundAt = [&](int column) {
        const int owner = column > 0 && row.cells[std::size_t(column)].character == TerminalCell::wideTail ? column - 1 : column;
        return cellColors(row.cells[std::size_t(owner)], owner, selected).second;
    };
    int column = 0;
    while (column < count) {
        const QColor background = backgroundAt(column);
        int end = column + 1;
        while (end < count && backgroundAt(end) == background)
            ++end;
        if (background != defaultBackground)
            painter.fillRect(QRectF(columnLeft(column), top, columnLeft(end) - columnLeft(column), m_cellHeight), background);
        column = end;
    }
}

void TerminalView::paintRowText(QPainter &painter, const TerminalRow &row, qreal top, int count, std::pair<int, int> selected) const
{
    const qreal baseline = top + m_ascent;
    constexpr std::uint16_t lined = TerminalAttribute::underline | TerminalAttribute::doubleUnderline | TerminalAttribute::strike;
    // Lines under or through cells of one look side by side are drawn once.
    int linedFrom = -1;
    int linedTo = -1;
    std::uint16_t linedAttributes = 0;
    QColor linedColor;
    const auto drawLines = [&] {
        if (linedFrom < 0)
            return;
        painter.setPen(linedColor);
        const qreal left = columnLeft(linedFrom);
        const qreal right = columnLeft(linedTo);
        if (linedAttributes & (TerminalAttribute::underline | TerminalAttribute::doubleUnderline)) {
            const qreal line = baseline + 1.5;
            painter.drawLine(QLineF(left, line, right, line));
            if (linedAttributes & TerminalAttribute::doubleUnderline)
                painter.drawLine(QLineF(left, line + 2, right, line + 2));
        }
        if (linedAttributes & TerminalAttribute::strike) {
            const qreal line = top + m_ascent * 0.65;
            painter.drawLine(QLineF(left, line, right, line));
        }
        linedFrom = -1;
    };
    for (int column = 0; column < count; ++column) {
        const TerminalCell &cell = row.cells[std::size_t(column)];
        if (cell.character == TerminalCell::wideTail)
            continue;
        const int span = cell.attributes & TerminalAttribute::wide ? 2 : 1;
        const bool blank = cell.character == TerminalCell::blank || cell.character == U' ';
        if (blank && !(cell.attributes & lined))
            continue;
        const QColor foreground = cellColors(cell, column, selected).first;
        if (cell.attributes & lined) {
            if (linedFrom >= 0 && (linedTo != column || linedAttributes != (cell.attributes & lined) || linedColor != foreground))
                drawLines();
            if (linedFrom < 0) {
                linedFrom = column;
                linedAttributes = cell.attributes & lined;
                linedColor = foreground;
            }
            linedTo = column + span;
        }
        if (blank)
            continue;
        const int style = styleIndex(cell.attributes);
        const qreal left = columnLeft(column);
        const TerminalGlyphCache::Glyph &glyph = cell.attributes & TerminalAttribute::combined
            ? TerminalGlyphCache::shapedGlyph()
            : m_glyphs.glyph(cell.character, style);
        if (glyph.kind == TerminalGlyphCache::Glyph::Single) {
            addToGlyphBatch(glyph, foreground, QPointF(left, baseline) + glyph.offset);
            continue;
        }
        if (glyph.kind == TerminalGlyphCache::Glyph::Nothing)
            continue;
        // Combining marks and characters that shape into several glyphs: laid out as text.
        QString text = QString::fromUcs4(&cell.character, 1);
        if (cell.attributes & TerminalAttribute::combined)
            if (const std::u32string *marks = row.combiningAt(column))
                text += QString::fromUcs4(marks->data(), qsizetype(marks->size()));
        painter.setPen(foreground);
        painter.setFont(m_glyphs.styleFont(style));
        painter.drawText(QPointF(left, baseline), text);
    }
    drawLines();
}

void TerminalView::addToGlyphBatch(const TerminalGlyphCache::Glyph &glyph, const QColor &color, QPointF position) const
{
    const QRgb rgba = color.rgba();
    if (m_lastBatch >= m_usedBatches || m_glyphBatches[m_lastBatch].font != glyph.font || m_glyphBatches[m_lastBatch].color != rgba) {
        const std::uint64_t key = std::uint64_t(std::uint32_t(glyph.font)) << 32 | rgba;
        auto found = m_batchIndex.constFind(key);
        if (found == m_batchIndex.cend()) {
            if (m_usedBatches == m_glyphBatches.size())
                m_glyphBatches.emplace_back();
            GlyphBatch &batch = m_glyphBatches[m_usedBatches];
            batch.font = glyph.font;
            batch.color = rgba;
            found = m_batchIndex.insert(key, m_usedBatches++);
        }
        m_lastBatch = *found;
    }
    GlyphBatch &batch = m_glyphBatches[m_lastBatch];
    batch.glyphs.append(glyph.index);
    batch.positions.append(position);
}

void TerminalView::paintGlyphBatches(QPainter &painter) const
{
    for (std::size_t index = 0; index < m_usedBatches; ++index) {
        GlyphBatch &batch = m_glyphBatches[index];
        {
            // Gone before the lists are cleared, so that they keep their room for the next paint.
            QGlyphRun run;
            run.setRawFont(m_glyphs.font(batch.font));
            run.setGlyphIndexes(batch.glyphs);
            run.setPositions(batch.positions);
            painter.setPen(QColor::fromRgba(batch.color));
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        batch.glyphs.clear();
        batch.positions.clear();
    }
    m_usedBatches = 0;
    m_lastBatch = 0;
    m_batchIndex.clear();
}

void TerminalView::paintCursor(QPainter &painter) const
{
    const TerminalScreen::Cursor cursor = m_screen.cursor();
    if (!cursor.visible)
        return;
    const TerminalRow &row = m_screen.row(cursor.row);
    const bool wide = cursor.column < int(row.cells.size()) && row.cells[std::size_t(cursor.column)].attributes & TerminalAttribute::wide;
    const QRectF cell(std::round(cursor.column * m_cellWidth), cursor.row * m_cellHeight, std::round(m_cellWidth) * (wide ? 2 : 1), m_cellHeight);
    if (!hasFocus()) {
        painter.setPen(QPen(m_colors.caret, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    switch (cursor.shape) {
    case TerminalScreen::CursorShape::Underline:
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), m_colors.caret);
        return;
    case TerminalScreen::CursorShape::Bar:
        painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), m_colors.caret);
        return;
    case TerminalScreen::CursorShape::Block:
        break;
    }
    painter.fillRect(cell, m_colors.caret);
    if (cursor.column >= int(row.cells.size()))
        return;
    const TerminalCell &under = row.cells[std::size_t(cursor.column)];
    if (under.character == TerminalCell::blank || under.character == TerminalCell::wideTail)
        return;
    const char32_t base = under.character;
    painter.setPen(m_colors.background);
    painter.setFont(m_styledFonts[std::size_t(styleIndex(under.attributes))]);
    painter.drawText(QPointF(cell.left(), cell.top() + m_ascent), QString::fromUcs4(&base, 1));
}

// ---- Input

void TerminalView::typed(const QByteArray &bytes)
{
    noteTyped();
    m_pty->enqueue(bytes, true);
    scrollToBottom();
}

bool TerminalView::event(QEvent *event)
{
    // Tab and Backtab belong to the child, not to focus changes; Ctrl with a letter too, not to
    // the window's shortcuts. Ctrl+Shift combinations stay the window's, but for the
    // terminal's own copy and paste.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool copyOrPaste = modifiers == (Qt::ShiftModifier | Qt::ControlModifier) && (key->key() == Qt::Key_C || key->key() == Qt::Key_V);
        if (copyOrPaste || !(modifiers & Qt::ShiftModifier && modifiers & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false;
}

bool TerminalView::handleShortcut(QKeyEvent *event)
{
    const bool pasteKey = (event->key() == Qt::Key_V && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
        || (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier);
    if (pasteKey) {
        paste(QApplication::clipboard()->text());
        return true;
    }
    if (event->key() == Qt::Key_C && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        copySelection(QClipboard::Clipboard);
        return true;
    }
    if (event->modifiers() == Qt::ShiftModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        const int page = std::max(1, m_screen.rows() - 1);
        setScrollOffset(scrollOffset() + (event->key() == Qt::Key_PageUp ? page : -page));
        return true;
    }
    return false;
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (handleShortcut(event))
        return;
    const TerminalKeys::Stroke stroke = TerminalKeys::fromKey(event->key(), event->modifiers(), event->text());
    if (stroke.key == VTERM_KEY_NONE && stroke.characters.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The bytes come out of libvterm through the screen's output, into the pty's queue.
    noteTyped();
    if (stroke.key != VTERM_KEY_NONE)
        m_screen.key(stroke.key, stroke.modifiers);
    for (const char32_t character : stroke.characters)
        m_screen.character(character, stroke.modifiers);
    scrollToBottom();
    event->accept();
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty())
        typed(event->commitString().toUtf8());
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const TerminalScreen::Cursor cursor = m_screen.cursor();
        return QRectF(cursor.column * m_cellWidth, cursor.row * m_cellHeight, m_cellWidth, m_cellHeight).toRect();
    }
    if (query == Qt::ImFont)
        return m_font;
    return QWidget::inputMethodQuery(query);
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    updateCells();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    updateCells();
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    // Touchpads send small steps: they add up to notches (for the child) and lines.
    m_wheelDelta += event->angleDelta().y();
    const bool toChild = m_screen.mouseMode() != 0 && !(event->modifiers() & Qt::ShiftModifier);
    if (toChild) {
        reportMousePosition(event->position(), event->modifiers());
        for (; std::abs(m_wheelDelta) >= wheelNotch; m_wheelDelta -= m_wheelDelta > 0 ? wheelNotch : -wheelNotch) {
            m_screen.mouseButton(m_wheelDelta > 0 ? 4 : 5, true, vtermMouseModifiers(event->modifiers()));
        }
        event->accept();
        return;
    }
    if (m_screen.isAlternateScreen()) {
        m_wheelDelta = 0;
        event->ignore();
        return;
    }
    const int lines = m_wheelDelta * wheelLinesPerNotch / wheelNotch;
    m_wheelDelta -= lines * wheelNotch / wheelLinesPerNotch;
    if (lines != 0)
        setScrollOffset(scrollOffset() + lines);
    event->accept();
}

// ---- The mouse

bool TerminalView::reportsMouseTo(const QMouseEvent *event) const
{
    return m_screen.mouseMode() != 0 && !(event->modifiers() & Qt::ShiftModifier);
}

void TerminalView::reportMousePosition(QPointF position, Qt::KeyboardModifiers modifiers)
{
    const int row = std::clamp(int(position.y() / m_cellHeight), 0, m_screen.rows() - 1);
    const int column = std::clamp(int(position.x() / m_cellWidth), 0, m_screen.columns() - 1);
    if (std::pair{row, column} == m_reportedCell)
        return;
    m_reportedCell = {row, column};
    m_screen.mouseMove(row, column, vtermMouseModifiers(modifiers));
}

void TerminalView::reportMouseButton(const QMouseEvent *event, bool pressed)
{
    const int button = vtermMouseButton(event->button());
    if (button == 0)
        return;
    reportMousePosition(event->position(), event->modifiers());
    m_screen.mouseButton(button, pressed, vtermMouseModifiers(event->modifiers()));
    if (pressed)
        m_reportedButtons |= event->button();
    else
        m_reportedButtons &= ~event->button();
}

TerminalSelection::Point TerminalView::pointAt(QPointF position, bool boundary) const
{
    const int row = std::clamp(int(std::floor(position.y() / m_cellHeight)), 0, m_screen.rows() - 1);
    const qreal columns = position.x() / m_cellWidth;
    const int column = boundary ? int(std::lround(columns)) : int(std::floor(columns));
    return {topLine() + row, std::clamp(column, 0, boundary ? m_screen.columns() : m_screen.columns() - 1)};
}

void TerminalView::pressToSelect(QMouseEvent *event, TerminalSelection::Unit unit)
{
    const bool characters = unit == TerminalSelection::Unit::Character;
    const TerminalSelection::Point point = pointAt(event->position(), characters);
    if (characters && event->modifiers() & Qt::ShiftModifier && !m_selection.isEmpty()) {
        m_selection.extend(m_screen, point);
    } else {
        m_selection.start(m_screen, point, unit);
    }
    m_selecting = true;
    updateCells();
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    if (reportsMouseTo(event)) {
        reportMouseButton(event, true);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // A third click soon after a double-click, where it was, selects lines.
        const bool third = m_sinceDoubleClick.isValid() && m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
            && (event->position() - m_doubleClickAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
        m_sinceDoubleClick.invalidate();
        pressToSelect(event, third ? TerminalSelection::Unit::Line : TerminalSelection::Unit::Character);
    } else if (event->button() == Qt::MiddleButton) {
        pasteFromSelection();
    }
    event->accept();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (reportsMouseTo(event)) {
        reportMouseButton(event, true);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    m_sinceDoubleClick.start();
    m_doubleClickAt = event->position();
    pressToSelect(event, TerminalSelection::Unit::Word);
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_reportedButtons || (m_screen.mouseMode() != 0 && !m_selecting && !(event->modifiers() & Qt::ShiftModifier))) {
        reportMousePosition(event->position(), event->modifiers());
        event->accept();
        return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or the bottom scrolls a line at a time.
    if (event->position().y() < 0)
        setScrollOffset(scrollOffset() + 1);
    else if (event->position().y() >= height())
        setScrollOffset(scrollOffset() - 1);
    const bool characters = m_selection.unit() == TerminalSelection::Unit::Character;
    m_selection.extend(m_screen, pointAt(event->position(), characters));
    updateCells();
    event->accept();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_reportedButtons & event->button()) {
        reportMouseButton(event, false);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        selectionChanged();
    }
    event->accept();
}

void TerminalView::selectionChanged()
{
    if (!m_selection.isEmpty())
        copySelection(QClipboard::Selection);
}

bool TerminalView::copySelection(QClipboard::Mode mode)
{
    const QString text = selectedText();
    if (text.isEmpty() && m_selection.isEmpty())
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return false;
    clipboard->setText(text, mode);
    return true;
}

void TerminalView::clearSelection()
{
    m_selection.clear();
    m_selecting = false;
    updateCells();
}

void TerminalView::pasteFromSelection()
{
    // Where the platform has no primary selection, the middle button pastes the clipboard.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text(clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard);
    if (!text.isEmpty())
        paste(text);
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateGridSize();
}
