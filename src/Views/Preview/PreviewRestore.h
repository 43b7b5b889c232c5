#pragma once

#include <QUuid>

// A request to scroll a block of the preview to the top. A new token makes a new request; one
// token is applied once however often it is passed.
struct PreviewRestore {
    int index = 0;
    QUuid token;

    friend bool operator==(const PreviewRestore &, const PreviewRestore &) = default;
};
