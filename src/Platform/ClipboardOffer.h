#pragma once

// What the desktop's clipboard offers, asked of the clipboard only after it changed: on X11 a
// clipboard held by another program answers through that program, which can take a while, so
// a question asked on every repaint of a control (Paste's enabled state) would wait on it
// every time. Main thread only.
namespace ClipboardOffer {

// Whether the clipboard holds text, as it did at its last change.
bool hasText();

} // namespace ClipboardOffer
