#pragma once

#include "Core/Terminals/TerminalBufferTail.h"
#include "Core/Terminals/TerminalEmulatorColors.h"
#include "Core/Terminals/TerminalEmulatorError.h"
#include "Core/Terminals/TerminalEmulatorLaunch.h"
#include "Core/Terminals/TerminalEmulatorOptions.h"

#include <QFont>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// One terminal: a child process on a pseudo-terminal and the view that draws its screen and
// takes its keys. The view lives in a layer above Core, so Core knows it only as a QWidget and
// makes emulators through a factory that layer installs at start-up. Everything here, the
// signals too, happens on the main thread.
class TerminalEmulator : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<TerminalEmulator>(const TerminalEmulatorOptions &options)>;

    ~TerminalEmulator() override = default;

    // The widget that draws the screen; the emulator owns it, whoever shows it borrows it.
    virtual QWidget *view() const = 0;

    // Starts the child on a new pseudo-terminal; the child may still be starting when this
    // returns, and counts as running from here. What is known at once to keep it from starting
    // (no pseudo-terminal, no executable) fails here; either way, a child that could not be
    // started is reported as ended (without a code) on a later turn of the event loop.
    virtual std::expected<void, TerminalEmulatorError> startChild(const TerminalEmulatorLaunch &launch) = 0;
    // Hangs the child and its process group up and forgets it: its end is not reported.
    virtual void terminate() = 0;
    virtual bool isChildRunning() const = 0;
    // The child owns the terminal's foreground: no program it started from there runs.
    virtual bool isShellInForeground() const = 0;

    // Draws `text` as if the child had printed it (escape sequences included).
    virtual void writeToScreen(const QString &text) = 0;
    // Sends `text` to the child as if it had been typed; false (and a bell) when the child has
    // not read so much already queued that this would pass the queue's cap.
    virtual bool sendText(const QString &text) = 0;
    // Each row of the active screen, trailing blanks removed, joined with "\n".
    virtual QString screenText() const = 0;
    // The buffer's last `rowCount` rows that end with one holding more than white space (all
    // of them when it has fewer), and how many such rows it has. An emulator without
    // scroll-back answers from its screen.
    virtual TerminalBufferTail bufferTail(qint64 rowCount) const;

    // Back to the state of a new terminal (screen, scroll-back, modes), and a redraw of all.
    virtual void reset() = 0;
    virtual void redraw() = 0;

    virtual QFont font() const = 0;
    virtual void setFont(const QFont &font) = 0;
    virtual TerminalEmulatorColors colors() const = 0;
    virtual void setColors(const TerminalEmulatorColors &colors) = 0;

    // Drawing on the GPU; switching it on can fail, and the view then keeps drawing as before.
    virtual bool drawsOnGpu() const = 0;
    virtual std::expected<void, TerminalEmulatorError> setDrawsOnGpu(bool onGpu) = 0;

    // Emulators made from now on come from `factory`; with an empty one none is made.
    static void setFactory(Factory factory);
    static bool hasFactory();
    static std::unique_ptr<TerminalEmulator> make(const TerminalEmulatorOptions &options);

signals:
    void titleChanged(const QString &title);
    // The folder the child reported (OSC 7), as it wrote it: usually a file URL.
    void workingDirectoryReported(const QString &directory);
    // The child ended by itself: its exit code, or none when a signal ended it. Its last
    // output is on the screen before this arrives.
    void childEnded(std::optional<int> exitCode);
    void sizeChanged(int columns, int rows);

protected:
    explicit TerminalEmulator(QObject *parent = nullptr) : QObject(parent) {}
};
