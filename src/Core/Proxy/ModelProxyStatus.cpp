/*
 * Maps each supervisor state to a translated phrase, adding the state's own message to a failure.
 */
#include "Core/Proxy/ModelProxyStatus.h"

#include <QCoreApplication>

namespace ModelProxyStatus {

QString describe(const ProxySupervisor::State &state)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("ModelProxyStatus", text); };
    using Kind = ProxySupervisor::State::Kind;
    switch (state.kind()) {
    case Kind::running: return state.owned() ? tr("Running") : tr("Running (started outside Halvenor)");
    case Kind::failed: return tr("Could not start: ") + state.message();
    case Kind::stopped: return tr("Not running");
    case Kind::starting: return tr("Starting…");
    case Kind::notInstalled: return tr("Not installed");
    }
    // The switch has no default, so the compiler can warn when a new kind lacks words; this return
    // covers values outside the enum.
    return {};
}

} // namespace ModelProxyStatus
