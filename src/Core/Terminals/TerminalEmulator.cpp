/*
 * Keeps the one factory that makes every emulator, and answers buffer-tail requests from the
 * visible screen for emulators that do not override that.
 */
#include "Core/Terminals/TerminalEmulator.h"

#include <QStringList>

namespace {

TerminalEmulator::Factory &installedEmulatorFactory()
{
    // Built on first use, so installing a factory does not depend on the initialisation order of
    // other statics.
    static TerminalEmulator::Factory factory;
    return factory;
}

} // namespace

TerminalBufferTail TerminalEmulator::bufferTail(qint64 rowCount) const
{
    const QStringList rows = screenText().split(u'\n');
    return TerminalBufferTail::of(rows.size(), [&rows](qint64 row) { return rows.at(qsizetype(row)); }, rowCount);
}

void TerminalEmulator::setFactory(Factory factory)
{
    installedEmulatorFactory() = std::move(factory);
}

bool TerminalEmulator::hasFactory()
{
    return bool(installedEmulatorFactory());
}

std::unique_ptr<TerminalEmulator> TerminalEmulator::make(const TerminalEmulatorOptions &options)
{
    const Factory &factory = installedEmulatorFactory();
    return factory ? factory(options) : nullptr;
}
