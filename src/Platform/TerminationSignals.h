#pragma once

// SIGTERM, SIGINT and SIGHUP arrive outside the event loop; this turns them into an ordinary
// QCoreApplication::quit() so that settings are flushed and files closed as on File ▸ Quit.
namespace TerminationSignals {

// Installs the handlers once; later calls do nothing. Needs a QCoreApplication.
void quitApplicationOnSignals();

} // namespace TerminationSignals
