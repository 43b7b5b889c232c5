#pragma once

#include <QUrl>

// What a click on a link in a preview does. These views show agents' replies and plug-ins'
// output, which are outside input, so only a few kinds of target act at all.
namespace PreviewLinks {

enum class Action {
    // An existing regular file: opened in the window.
    openInWindow,
    // "http", "https" or "mailto" in any case: handed to the desktop.
    openInSystem,
    // Anything else, a missing file, a folder or device included: nothing happens.
    none,
};

Action action(const QUrl &url);

// Hands a web or mail link to the desktop and answers the action; the caller opens files.
Action follow(const QUrl &url);

} // namespace PreviewLinks
