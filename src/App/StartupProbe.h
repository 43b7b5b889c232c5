#pragma once

class EditorWindowView;

// For the start-up bench: with HALVENOR_REPORT_FIRST_PAINT set in the environment, the moment
// the first window has painted itself holding a document is written to standard error as
// "halvenor-first-paint <milliseconds since the epoch>". Without it, nothing is watched.
namespace StartupProbe {

void watch(EditorWindowView &window);

} // namespace StartupProbe
