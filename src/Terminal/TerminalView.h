#pragma once

#include "Core/Terminals/TerminalEmulatorColors.h"
#include "Core/Terminals/TerminalEmulatorError.h"
#include "Core/Terminals/TerminalEmulatorLaunch.h"
#include "Core/Terminals/TerminalEmulatorOptions.h"
#include "Terminal/TerminalScreen.h"

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <array>
#include <expected>
#include <memory>
#include <optional>

class Pty;
class QPainter;

// The widget of a terminal: it runs the child on a pty, feeds the child's output to its
// TerminalScreen and draws that, and turns keys and input-method text into the child's input.
//
// Nothing here blocks the main thread. Output is read in 64 KiB chunks and parsed for at most
// about 8 ms per turn of the event loop before the view yields (so keys and paints go through
// under a flood); only damaged rows are repainted, at most once per 16 ms. Input goes into the
// pty's queue, which a write notifier drains.
class TerminalView : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype readChunkBytes = 64 * 1024;
    static constexpr qsizetype parsePieceBytes = 4096;
    static constexpr int parseBudgetMs = 8;
    static constexpr int repaintIntervalMs = 16;
    // Output the child's processes still write after it ended that is shown before the end is
    // reported anyway (a process left in the background may write for ever).
    static constexpr qsizetype outputAfterEndBytes = 1024 * 1024;

    explicit TerminalView(const TerminalEmulatorOptions &options, QWidget *parent = nullptr);
    ~TerminalView() override;

    std::expected<void, TerminalEmulatorError> startChild(const TerminalEmulatorLaunch &launch);
    void terminate();
    bool isChildRunning() const;

    void writeToScreen(QByteArrayView bytes);
    // Typed text for the child; false (and a bell) when the queue is too full to take it.
    bool sendText(const QString &text);
    // Clipboard text, inside bracketed-paste marks when the child asked for them.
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
    int scrollOffset() const { return m_scrollOffset; }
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
    void applyDamage();
    void updateGridSize();
    void updateFontMetrics();
    void rebuildColorTable();
    void ringBell();
    void typed(const QByteArray &bytes);
    bool handleShortcut(QKeyEvent *event);

    QColor resolve(const TerminalColor &color, bool bold) const;
    void paintRow(QPainter &painter, const TerminalRow &row, int y, bool cursorRow) const;
    void paintCursor(QPainter &painter) const;
    const TerminalRow &visibleRow(int index) const;

    TerminalScreen m_screen;
    std::unique_ptr<Pty> m_pty;
    QFont m_font;
    std::array<QFont, 4> m_styledFonts; // regular, bold, italic, bold italic
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    TerminalEmulatorColors m_colors;
    std::array<QColor, 256> m_colorTable;

    QByteArray m_pending;
    qsizetype m_pendingOffset = 0;
    bool m_outputClosed = false;
    std::optional<std::optional<int>> m_endPending;
    qsizetype m_outputSinceEnd = 0;
    QTimer m_pumpTimer;
    QTimer m_repaintTimer;
    QElapsedTimer m_sinceRepaint;

    std::optional<QString> m_pendingTitle;
    std::optional<QString> m_pendingDirectory;
    int m_pendingBells = 0;
    int m_scrollOffset = 0;
};
