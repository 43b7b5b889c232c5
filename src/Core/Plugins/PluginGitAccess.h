#pragma once

// What a manifest's "git" asks for: "write" in any letter case grants it, any other word nothing.
enum class PluginGitAccess {
    none,
    write,
};
