#pragma once

#include <QString>

#include <vector>

struct PanelNode;

// A "section" block: a titled group of blocks that can be folded; `id` keeps it open or closed
// across redraws.
struct PanelSection {
    QString id;
    QString title;
    bool startsCollapsed = false;
    // Never empty once decoded.
    std::vector<PanelNode> children;

    friend bool operator==(const PanelSection &, const PanelSection &);
};
