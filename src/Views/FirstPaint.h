#pragma once

#include <functional>

class QWidget;

// Runs work once a window has painted for the first time (and that paint has reached the
// screen): what a person does not see yet waits until the window shows what they do.
namespace FirstPaint {

// `then` runs on the turn after the first paint of a widget in `window` for which `counts`
// holds (every paint counts without it), or after `latestMs` when no such paint comes, since a
// hidden or minimised window never paints. Gone with the window.
void watch(QWidget &window, std::function<void()> then, std::function<bool()> counts = {}, int latestMs = -1);

} // namespace FirstPaint
