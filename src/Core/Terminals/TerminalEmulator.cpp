#include "Core/Terminals/TerminalEmulator.h"

namespace {

TerminalEmulator::Factory &installedEmulatorFactory()
{
    static TerminalEmulator::Factory factory;
    return factory;
}

} // namespace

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
