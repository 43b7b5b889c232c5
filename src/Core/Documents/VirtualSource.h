#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>

// What a plug-in-made buffer stands for: which plug-in made it, under which of its own keys,
// and how the panes are to show its text.
struct VirtualSource {
    // The plug-in id of buffers the window makes itself (the comparison with the file on disk);
    // no plug-in may take it.
    static constexpr QLatin1StringView workspacePluginID{"halvenor"};

    enum class Presentation {
        text, // read-only text in the editor
        diff, // a diff rather than text
    };

    QString pluginID;
    QString key;
    std::optional<QString> label;
    Presentation presentation = Presentation::text;

    friend bool operator==(const VirtualSource &, const VirtualSource &) = default;
};
