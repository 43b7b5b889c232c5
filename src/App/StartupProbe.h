#pragma once

class EditorWindowView;

// For the start-up benches: with HALVENOR_REPORT_FIRST_PAINT set in the environment, the moment
// the first window has painted itself holding a document, or showing the welcome page that a
// window without one opens on, is written to standard error as
// "halvenor-first-paint <milliseconds since the epoch> cpu=<processor ms> main=<main thread's
// processor ms> faults=<page faults>".
// Nothing runs after that: a probe that kept waking the program would keep it from going idle,
// which the benches measure too. The stalls that follow the first paint are in the main thread's
// stall log (HALVENOR_STALL_LOG, see StallTimedApplication). Without the variable, nothing is
// watched.
namespace StartupProbe {

void watch(EditorWindowView &window);

} // namespace StartupProbe
