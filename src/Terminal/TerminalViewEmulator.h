#pragma once

#include "Core/Terminals/TerminalEmulator.h"

#include <QPointer>

class TerminalView;

// The terminal emulator Core's sessions use, on our own TerminalView. It owns the view; whoever
// shows it borrows it, and a view deleted with its borrower's widgets is simply gone.
class TerminalViewEmulator : public TerminalEmulator {
    Q_OBJECT

public:
    explicit TerminalViewEmulator(const TerminalEmulatorOptions &options);
    ~TerminalViewEmulator() override;

    // Makes emulators of this kind the ones TerminalEmulator::make() returns.
    static void installAsTerminalEmulators();

    QWidget *view() const override;
    TerminalView *terminalView() const;

    std::expected<void, TerminalEmulatorError> startChild(const TerminalEmulatorLaunch &launch) override;
    void terminate() override;
    bool isChildRunning() const override;
    bool isShellInForeground() const override;
    void writeToScreen(const QString &text) override;
    bool sendText(const QString &text) override;
    QString screenText() const override;
    TerminalBufferTail bufferTail(qint64 rowCount) const override;
    void reset() override;
    void redraw() override;
    QFont font() const override;
    void setFont(const QFont &font) override;
    TerminalEmulatorColors colors() const override;
    void setColors(const TerminalEmulatorColors &colors) override;
    bool drawsOnGpu() const override;
    std::expected<void, TerminalEmulatorError> setDrawsOnGpu(bool onGpu) override;

private:
    QPointer<TerminalView> m_view;
    QFont m_font;
    TerminalEmulatorColors m_colors;
};
