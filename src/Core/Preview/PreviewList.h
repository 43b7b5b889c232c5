#pragma once

#include "Core/Preview/PreviewListItem.h"

#include <QList>

// A bulleted or numbered list; numbered items count up by one from `start`.
struct PreviewList {
    bool isOrdered = false;
    int start = 1;
    QList<PreviewListItem> items;

    friend bool operator==(const PreviewList &, const PreviewList &) = default;
};
