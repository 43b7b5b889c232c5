#pragma once

#include "Core/Terminals/TerminalEmulatorColors.h"
#include "Core/Terminals/TerminalEmulatorError.h"
#include "Core/Terminals/TerminalEmulatorLaunch.h"
#include "Core/Terminals/TerminalEmulatorOptions.h"
#include "Terminal/TerminalGlyphCache.h"
#include "Terminal/TerminalScreen.h"
#include "Terminal/TerminalSelection.h"

#include <QByteArray>
#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QList>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Pty;
class QPainter;
class QScrollBar;
class TerminalSurface;

// The widget of a terminal: it runs the child on a pty, feeds the child's output to its
// TerminalScreen and draws that, and turns keys and input-method text into the child's input.
//
// The user scrolls back with the wheel, Shift+Page Up/Down or the scroll bar beside the cells;
// the view then stays on the lines scrolled to while output arrives (it keeps the absolute
// number of its top line) and goes back to the bottom on typing. Dragging selects characters,
// a double-click a word, a triple-click lines, and Shift+click extends; a selection goes to the
// primary selection when made and to the clipboard with Ctrl+Shift+C. When the child asked for
// the mouse, presses, drags and the wheel go to it instead, unless Shift is held.
//
// Nothing here blocks the main thread. Output is read in 64 KiB chunks (on a thread of the pty's
// own while it floods, PtyReader) and parsed for at most
// about 8 ms per turn of the event loop before the view yields (so keys and paints go through
// under a flood); only damaged cells are repainted, at most once per 16 ms (33 ms while output
// floods and no key was typed just before), and output that came in a small burst is drawn in
// the turn it was read in. Input goes to the pty at once, what it does not take into a queue
// that a write notifier drains.
class TerminalView : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype readChunkBytes = 64 * 1024;
    static constexpr qsizetype parsePieceBytes = 4096;
    static constexpr int parseBudgetMs = 8;
    static constexpr int repaintIntervalMs = 16;
    // While output floods (the last turn spent its whole parse budget), a frame every 33 ms
    // leaves more of the time to parsing; for a while after a key the interval stays 16 ms, so
    // that its echo shows as soon as when idle.
    static constexpr int floodRepaintIntervalMs = 33;
    static constexpr int keyEchoWindowMs = 250;
    // Output the child's processes still write after it ended that is shown before the end is
    // reported anyway (a process left in the background may write for ever).
    static constexpr qsizetype outputAfterEndBytes = 1024 * 1024;

    explicit TerminalView(const TerminalEmulatorOptions &options, QWidget *parent = nullptr);
    ~TerminalView() override;

    std::expected<void, TerminalEmulatorError> startChild(const TerminalEmulatorLaunch &launch);
    void terminate();
    bool isChildRunning() const;
    bool childOwnsForeground() const;

    void writeToScreen(QByteArrayView bytes);
    // Typed text for the child; false (and a bell) when the queue is too full to take it.
    bool sendText(const QString &text);
    // Clipboard text, inside bracketed-paste marks when the child asked for them; marks inside
    // the text are taken out and line breaks sent as CR (TerminalPasteFilter).
    bool paste(const QString &text);
    QString screenText() const { return m_screen.text(); }
    void resetTerminal();
    void redraw();

    QFont terminalFont() const { return m_font; }
    void setTerminalFont(const QFont &font);
    TerminalEmulatorColors colors() const { return m_colors; }
    void setColors(const TerminalEmulatorColors &colors);

    const TerminalScreen &screen() const { return m_screen; }
    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }
    // How many lines the view is scrolled back from the bottom; 0 when it follows the output.
    int scrollOffset() const;
    void setScrollOffset(int lines);
    QScrollBar *scrollBar() const { return m_scrollBar; }

    const TerminalSelection &selection() const { return m_selection; }
    QString selectedText() const { return m_selection.text(m_screen); }
    void clearSelection();
    // Every line the scroll-back and the screen hold.
    void selectAll();
    // The child ended (or could not start), and no other has been started since.
    bool hasChildEnded() const { return m_childHasEnded; }
    // Puts the selected text on the clipboard or the primary selection; false with none.
    bool copySelection(QClipboard::Mode mode);

    // Draws the cells through an OpenGL surface laid over them, or back in the widget itself.
    // Fails with the reason when no OpenGL context can be made; the view then draws as before.
    std::expected<void, QString> setDrawsOnGpu(bool onGpu);
    bool drawsOnGpu() const { return m_surface != nullptr; }
    // Draws the cells in `area` (the view's coordinates), in the widget or on the surface.
    void paintCells(QPainter &painter, const QRect &area) const;
    // The pty's terminal side (/dev/pts/N) of the running child, empty without one.
    QString terminalName() const;
    qsizetype queuedInputBytes() const;

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void titleChanged(const QString &title);
    void workingDirectoryReported(const QString &directory);
    void childEnded(std::optional<int> exitCode);
    void sizeChanged(int columns, int rows);
    void bell();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void connectScreenEvents();
    void onReadable();
    void schedulePump();
    void pump();
    void parsePending(const QElapsedTimer &clock);
    void finishIfEnded(bool outputDrained);
    void flushScreenReports();
    void scheduleRepaint();
    int repaintInterval() const;
    void noteTyped();
    void applyDamage();
    void updateGridSize();
    void resizeScreen(int rows, int columns);
    void updateFontMetrics();
    void rebuildColorTable();
    void ringBell();
    void typed(const QByteArray &bytes);
    bool handleShortcut(QKeyEvent *event);
    // A key the window keeps even while the terminal has the keyboard.
    static bool isWindowsKey(const QKeyEvent &key);

    void followScreenSwitch();
    void updateCells();
    void updateCells(const QRegion &area);
    QRegion damagedArea() const;
    void syncScrollBar();
    void scrollToBottom();
    int cellAreaWidth() const;
    std::int64_t topLine() const;

    bool reportsMouseTo(const QMouseEvent *event) const;
    void reportMouseButton(const QMouseEvent *event, bool pressed);
    void reportMousePosition(QPointF position, Qt::KeyboardModifiers modifiers);
    void pressToSelect(QMouseEvent *event, TerminalSelection::Unit unit);
    void pasteFromSelection();
    TerminalSelection::Point pointAt(QPointF position, bool boundary) const;
    void selectionChanged();

    QColor resolve(const TerminalColor &color, bool bold) const;
    qreal columnLeft(int column) const;
    // The foreground and background a cell is drawn in: reversed, selected.
    std::pair<QColor, QColor> cellColors(const TerminalCell &cell, int column, std::pair<int, int> selected) const;
    void paintVisibleRows(QPainter &painter, const QRect &area) const;
    static QString drawableText(const TerminalCell &cell, const std::u32string *marks);
    // `columns` and `span`: the cells [first, second) of the row to draw.
    void paintRow(QPainter &painter, const TerminalRow &row, int y, std::pair<int, int> columns, std::pair<int, int> selected) const;
    void paintRowBackground(QPainter &painter, const TerminalRow &row, qreal top, std::pair<int, int> span, std::pair<int, int> selected) const;
    void paintRowText(QPainter &painter, const TerminalRow &row, qreal top, std::pair<int, int> span, std::pair<int, int> selected) const;
    void addToGlyphBatch(const TerminalGlyphCache::Glyph &glyph, const QColor &color, QPointF position) const;
    void paintGlyphBatches(QPainter &painter) const;
    void paintCursor(QPainter &painter) const;

    TerminalScreen m_screen;
    std::unique_ptr<Pty> m_pty;
    QFont m_font;
    std::array<QFont, 4> m_styledFonts; // regular, bold, italic, bold italic
    // Filled while painting, which is const to the terminal's state.
    mutable TerminalGlyphCache m_glyphs;
    // The glyphs of one paint by font and colour, their lists kept from paint to paint.
    struct GlyphBatch {
        int font = -1;
        QRgb color = 0;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    mutable std::vector<GlyphBatch> m_glyphBatches;
    mutable std::size_t m_usedBatches = 0;
    mutable std::size_t m_lastBatch = 0;
    mutable QHash<std::uint64_t, std::size_t> m_batchIndex;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    TerminalEmulatorColors m_colors;
    std::array<QColor, 256> m_colorTable;

    QByteArray m_pending;
    qsizetype m_pendingOffset = 0;
    bool m_outputClosed = false;
    std::optional<std::optional<int>> m_endPending;
    bool m_childHasEnded = false;
    qsizetype m_outputSinceEnd = 0;
    QTimer m_pumpTimer;
    QTimer m_repaintTimer;
    QElapsedTimer m_sinceRepaint;
    QElapsedTimer m_sinceTyped;
    bool m_flooding = false;

    std::optional<QString> m_pendingTitle;
    std::optional<QString> m_pendingDirectory;
    int m_pendingBells = 0;

    // The absolute line at the top of the view while it is scrolled back; none at the bottom.
    std::optional<std::int64_t> m_scrolledTop;
    int m_wheelDelta = 0;
    QScrollBar *m_scrollBar = nullptr;
    bool m_wasAlternateScreen = false;

    TerminalSelection m_selection;
    bool m_selecting = false;
    QElapsedTimer m_sinceDoubleClick;
    QPointF m_doubleClickAt;

    // Buttons whose press went to the child, so that their drags and releases go too.
    Qt::MouseButtons m_reportedButtons;
    std::pair<int, int> m_reportedCell{-1, -1};

    TerminalSurface *m_surface = nullptr;
};
