#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP arrive outside the event loop; this turns them into an ordinary
// call on the main thread, so that settings are flushed and files closed as on File ▸ Quit.
namespace TerminationSignals {

// Installs the handlers once; later calls only replace what a signal runs. Needs a
// QCoreApplication. `handler` runs on the main thread for every signal that arrives.
void onSignals(std::function<void()> handler);
// The same, with QCoreApplication::quit() as the handler.
void quitApplicationOnSignals();

} // namespace TerminationSignals
