#pragma once

#include <functional>

// What the find interfaces run for find and replace in files. The window hands them in; a
// missing one leaves its controls disabled.
struct FindInFilesActions {
    std::function<void()> findInFiles;
    std::function<void()> replaceInFiles;
};
