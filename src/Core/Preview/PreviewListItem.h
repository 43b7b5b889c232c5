#pragma once

#include "Core/Preview/PreviewSpan.h"

#include <QList>

#include <optional>

struct PreviewNode;

// One item of a preview list: its own line and the blocks nested under it. A `checked` value
// makes it a task item, shown with a ticked or an empty box instead of its bullet or number.
struct PreviewListItem {
    QList<PreviewSpan> spans;
    std::optional<bool> checked;
    QList<PreviewNode> children;

    // Defaulted where PreviewNode is complete (PreviewNode.cpp).
    friend bool operator==(const PreviewListItem &, const PreviewListItem &);
};
