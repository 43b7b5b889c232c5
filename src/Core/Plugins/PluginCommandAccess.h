#pragma once

// What a manifest's "commands" asks for: "query" in any letter case grants it, any other word nothing.
enum class PluginCommandAccess {
    none,
    query,
};
