#pragma once

// What a manifest's "terminal" asks for: "run" in any letter case grants it, any other word nothing.
enum class PluginTerminalAccess {
    none,
    run,
};
