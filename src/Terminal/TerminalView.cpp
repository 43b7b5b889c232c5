#include "Terminal/TerminalView.h"

#include "Terminal/Pty.h"
#include "Terminal/TerminalKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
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

bool drawsAlone(const TerminalCell &cell)
{
    return cell.character > 0x7e || (cell.attributes & (TerminalAttribute::wide | TerminalAttribute::combined));
}

int styleIndex(std::uint16_t attributes)
{
    return (attributes & TerminalAttribute::bold ? 1 : 0) + (attributes & TerminalAttribute::italic ? 2 : 0);
}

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
    events.title = [this](const QString &title) { m_pendingTitle = title; };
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
    m_pty->resize(m_screen.rows(), m_screen.columns(), width(), height());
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
    const QByteArray bytes = text.toUtf8();
    if (m_pty->queuedBytes() + bytes.size() > Pty::writeQueueCap) {
        ringBell();
        return false;
    }
    m_screen.startPaste();
    m_pty->enqueue(bytes, true);
    m_screen.endPaste();
    return true;
}

void TerminalView::resetTerminal()
{
    m_screen.reset();
    m_scrollOffset = 0;
    m_pendingTitle.reset();
    m_pendingDirectory.reset();
    redraw();
}

void TerminalView::redraw()
{
    m_screen.clearDamage();
    update();
}

void TerminalView::setTerminalFont(const QFont &font)
{
    m_font = font;
    updateFontMetrics();
    updateGridSize();
    update();
}

void TerminalView::setColors(const TerminalEmulatorColors &colors)
{
    m_colors = colors;
    rebuildColorTable();
    update();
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
    const QFontMetricsF metrics(font);
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max<qreal>(1, std::ceil(metrics.height()));
    m_ascent = metrics.ascent();
}

void TerminalView::updateGridSize()
{
    const int columns = std::max(1, int(width() / m_cellWidth));
    const int rows = std::max(1, int(height() / m_cellHeight));
    if (columns == m_screen.columns() && rows == m_screen.rows())
        return;
    m_screen.resize(rows, columns);
    m_pty->resize(m_screen.rows(), m_screen.columns(), width(), height());
    m_scrollOffset = std::min(m_scrollOffset, m_screen.scrollbackSize());
    update();
    emit sizeChanged(m_screen.columns(), m_screen.rows());
}

QSize TerminalView::sizeHint() const
{
    return QSize(int(std::ceil(80 * m_cellWidth)), int(std::ceil(24 * m_cellHeight)));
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

// ---- Repainting

void TerminalView::scheduleRepaint()
{
    if (!m_screen.hasDamage() || m_repaintTimer.isActive())
        return;
    const qint64 since = m_sinceRepaint.elapsed();
    if (since >= repaintIntervalMs)
        applyDamage();
    else
        m_repaintTimer.start(int(repaintIntervalMs - since));
}

void TerminalView::applyDamage()
{
    m_repaintTimer.stop();
    if (!m_screen.hasDamage())
        return;
    if (m_screen.scrolledSinceDamageCleared() || m_scrollOffset > 0) {
        update();
    } else {
        for (int row = 0; row < m_screen.rows(); ++row) {
            if (!m_screen.isDamaged(row))
                continue;
            int last = row;
            while (last + 1 < m_screen.rows() && m_screen.isDamaged(last + 1))
                ++last;
            const int top = int(std::floor(row * m_cellHeight));
            const int bottom = int(std::ceil((last + 1) * m_cellHeight));
            update(0, top, width(), bottom - top);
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

const TerminalRow &TerminalView::visibleRow(int index) const
{
    const int line = m_screen.scrollbackSize() - m_scrollOffset + index;
    return line < m_screen.scrollbackSize() ? m_screen.scrollbackRow(line) : m_screen.row(line - m_screen.scrollbackSize());
}

void TerminalView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QColor background = resolve({TerminalColor::DefaultBackground}, false);
    painter.fillRect(event->rect(), background);
    const int first = std::max(0, int(event->rect().top() / m_cellHeight));
    const int last = std::min(m_screen.rows() - 1, int(event->rect().bottom() / m_cellHeight));
    for (int index = first; index <= last; ++index)
        paintRow(painter, visibleRow(index), index, index == m_screen.cursor().row);
    if (m_scrollOffset == 0)
        paintCursor(painter);
}

void TerminalView::paintRow(QPainter &painter, const TerminalRow &row, int y, bool) const
{
    const qreal top = y * m_cellHeight;
    const int count = std::min(int(row.cells.size()), m_screen.columns());
    const QColor defaultBackground = resolve({TerminalColor::DefaultBackground}, false);
    QString run;
    int column = 0;
    while (column < count) {
        const TerminalCell &first = row.cells[std::size_t(column)];
        if (first.character == TerminalCell::wideTail) {
            ++column;
            continue;
        }
        // A run: cells of one look that draw as plain text side by side.
        int end = column + 1;
        const bool alone = drawsAlone(first);
        if (!alone)
            while (end < count) {
                const TerminalCell &next = row.cells[std::size_t(end)];
                if (drawsAlone(next) || next.character == TerminalCell::wideTail || next.attributes != first.attributes
                    || !(next.foreground == first.foreground) || !(next.background == first.background))
                    break;
                ++end;
            }
        const int span = alone && (first.attributes & TerminalAttribute::wide) ? 2 : end - column;
        const bool bold = first.attributes & TerminalAttribute::bold;
        QColor foreground = resolve(first.foreground, bold);
        QColor background = resolve(first.background, false);
        if (first.attributes & TerminalAttribute::reverse)
            std::swap(foreground, background);
        const QRectF area(std::round(column * m_cellWidth), top, std::round((column + span) * m_cellWidth) - std::round(column * m_cellWidth),
                          m_cellHeight);
        if (background != defaultBackground)
            painter.fillRect(area, background);

        run.clear();
        for (int index = column; index < end; ++index) {
            const TerminalCell &cell = row.cells[std::size_t(index)];
            if (cell.character == TerminalCell::blank) {
                run += QLatin1Char(' ');
                continue;
            }
            const char32_t base = cell.character;
            run += QString::fromUcs4(&base, 1);
            if (cell.attributes & TerminalAttribute::combined)
                if (const std::u32string *marks = row.combiningAt(index))
                    run += QString::fromUcs4(marks->data(), qsizetype(marks->size()));
        }
        if (!run.trimmed().isEmpty() || first.attributes & (TerminalAttribute::underline | TerminalAttribute::doubleUnderline | TerminalAttribute::strike)) {
            painter.setPen(foreground);
            painter.setFont(m_styledFonts[std::size_t(styleIndex(first.attributes))]);
            painter.drawText(QPointF(area.left(), top + m_ascent), run);
            if (first.attributes & (TerminalAttribute::underline | TerminalAttribute::doubleUnderline)) {
                const qreal line = top + m_ascent + 1.5;
                painter.drawLine(QLineF(area.left(), line, area.right(), line));
                if (first.attributes & TerminalAttribute::doubleUnderline)
                    painter.drawLine(QLineF(area.left(), line + 2, area.right(), line + 2));
            }
            if (first.attributes & TerminalAttribute::strike) {
                const qreal line = top + m_ascent * 0.65;
                painter.drawLine(QLineF(area.left(), line, area.right(), line));
            }
        }
        column = alone ? column + span : end;
    }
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
    m_pty->enqueue(bytes, true);
}

bool TerminalView::event(QEvent *event)
{
    // Tab and Backtab belong to the child, not to focus changes; Ctrl with a letter too, not to
    // the window's shortcuts. Ctrl+Shift combinations stay the window's.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (!(modifiers & Qt::ShiftModifier && modifiers & Qt::ControlModifier)) {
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
    if (event->modifiers() == Qt::ShiftModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        const int page = std::max(1, m_screen.rows() - 1);
        m_scrollOffset = std::clamp(m_scrollOffset + (event->key() == Qt::Key_PageUp ? page : -page), 0, m_screen.scrollbackSize());
        update();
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
    if (stroke.key != VTERM_KEY_NONE)
        m_screen.key(stroke.key, stroke.modifiers);
    for (const char32_t character : stroke.characters)
        m_screen.character(character, stroke.modifiers);
    if (m_scrollOffset != 0) {
        m_scrollOffset = 0;
        update();
    }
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
    update();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    const int lines = event->angleDelta().y() / 40;
    if (lines == 0 || m_screen.isAlternateScreen()) {
        event->ignore();
        return;
    }
    m_scrollOffset = std::clamp(m_scrollOffset + lines, 0, m_screen.scrollbackSize());
    update();
    event->accept();
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateGridSize();
}
