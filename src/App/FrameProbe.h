#pragma once

// For the typing bench: with HALVENOR_FRAME_LOG naming a file in the environment, every repaint
// of a window is timed and appended to that file as one line
//   "frame <ms since the epoch> <paint µs> <key-to-screen µs> <input latency ms> <pixels>"
// where key-to-screen runs from the handling of the first key pressed since the last repaint to
// the end of this one (-1 when no key came), input latency from the key's time stamp on the
// display server to the same end (-1 when the server's clock is not ours), and pixels counts
// the area repainted across all widgets. Without it, nothing is watched.
namespace FrameProbe {

void install();

} // namespace FrameProbe
