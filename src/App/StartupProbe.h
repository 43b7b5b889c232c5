#pragma once

class EditorWindowView;

// For the start-up bench: with HALVENOR_REPORT_FIRST_PAINT set in the environment, the moment
// the first window has painted itself holding a document is written to standard error as
// "halvenor-first-paint <milliseconds since the epoch> cpu=<processor ms> faults=<page faults>".
// For five seconds after that the main thread is watched for stalls (50 ms and longer); then
// "halvenor-settled <milliseconds since the epoch> <longest stall in milliseconds>" gives when
// the last stall ended (the first paint when there was none) and the longest. Without it,
// nothing is watched.
namespace StartupProbe {

void watch(EditorWindowView &window);

} // namespace StartupProbe
