#pragma once

#include <QString>

#include <optional>

// What a plug-in-made buffer stands for: which plug-in made it, under which of its own keys,
// and how the panes are to show its text.
struct VirtualSource {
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
