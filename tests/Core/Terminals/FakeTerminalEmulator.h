#pragma once

#include "Core/Terminals/TerminalEmulator.h"
#include "Core/Terminals/TerminalEmulatorLaunch.h"
#include "Core/Terminals/TerminalEmulatorOptions.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

// An emulator that runs nothing: it records what it was asked to start and what was typed into
// it, and its shell runs until it is told to end. Whether the shell has the terminal's
// foreground is up to the test.
class FakeTerminalEmulator : public TerminalEmulator {
public:
    explicit FakeTerminalEmulator(const TerminalEmulatorOptions &) : m_view(std::make_unique<QWidget>()) {}

    // Every emulator made since `install`, in order; gone ones are null.
    static QList<QPointer<FakeTerminalEmulator>> &made()
    {
        static QList<QPointer<FakeTerminalEmulator>> emulators;
        return emulators;
    }
    // Everything typed into any of them, emulators gone since included.
    static QStringList &typedAnywhere()
    {
        static QStringList typed;
        return typed;
    }
    static void install()
    {
        made().clear();
        typedAnywhere().clear();
        TerminalEmulator::setFactory([](const TerminalEmulatorOptions &options) {
            auto emulator = std::make_unique<FakeTerminalEmulator>(options);
            made().append(emulator.get());
            return emulator;
        });
    }
    static void uninstall()
    {
        TerminalEmulator::setFactory({});
        made().clear();
    }
    static FakeTerminalEmulator &of(const TerminalEmulator *emulator)
    {
        return *static_cast<FakeTerminalEmulator *>(const_cast<TerminalEmulator *>(emulator));
    }

    // The value of `name` in the last launch's environment; empty when unset.
    QByteArray variable(const QByteArray &name) const
    {
        for (const QByteArray &entry : launches.last().environment)
            if (entry.startsWith(QByteArray(name + '=')))
                return entry.mid(name.size() + 1);
        return {};
    }

    QList<TerminalEmulatorLaunch> launches;
    QStringList typed;
    int resets = 0;
    bool running = false;
    bool shellInForeground = true;

    QWidget *view() const override { return m_view.get(); }
    std::expected<void, TerminalEmulatorError> startChild(const TerminalEmulatorLaunch &launch) override
    {
        launches.append(launch);
        running = true;
        return {};
    }
    void terminate() override { running = false; }
    bool isChildRunning() const override { return running; }
    bool isShellInForeground() const override { return running && shellInForeground; }
    void writeToScreen(const QString &) override {}
    bool sendText(const QString &text) override
    {
        typed.append(text);
        typedAnywhere().append(text);
        return true;
    }
    QString screenText() const override { return {}; }
    void reset() override { ++resets; }
    void redraw() override {}
    QFont font() const override { return m_font; }
    void setFont(const QFont &font) override { m_font = font; }
    TerminalEmulatorColors colors() const override { return m_colors; }
    void setColors(const TerminalEmulatorColors &colors) override { m_colors = colors; }
    bool drawsOnGpu() const override { return false; }
    std::expected<void, TerminalEmulatorError> setDrawsOnGpu(bool) override { return {}; }

private:
    std::unique_ptr<QWidget> m_view;
    QFont m_font;
    TerminalEmulatorColors m_colors;
};
