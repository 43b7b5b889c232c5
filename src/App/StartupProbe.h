#pragma once

class EditorWindowView;

// For the start-up benches: with HALVENOR_REPORT_FIRST_PAINT set in the environment, the moment
// the first window has painted itself holding a document, or showing the welcome page that a
// window without one opens on, is written to standard error as
// "halvenor-first-paint <milliseconds since the epoch> cpu=<processor ms> main=<main thread's
// processor ms> faults=<page faults>". With HALVENOR_FIRST_PAINT_LOG naming a file, the same line
// is appended to that file instead; the variable alone turns the report on. The updater's swap
// script passes the environment on, so a program started again after an update reports there.
// Nothing runs after that: a probe that kept waking the program would keep it from going idle,
// which the benches measure too. The stalls that follow the first paint are in the main thread's
// stall log (HALVENOR_STALL_LOG, see StallTimedApplication). Without the variable, nothing is
// watched.
namespace StartupProbe {

void watch(EditorWindowView &window);

} // namespace StartupProbe
