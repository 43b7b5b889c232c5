#pragma once

#include "Core/Preview/PreviewTable.h"
#include "Views/Preview/PreviewRenderingCorner.h"

#include <QList>
#include <QString>

#include <variant>

// A code block or a table of a rendered preview, which its copy button and context-menu item
// put on the clipboard.
struct PreviewRenderingCopyRegion {
    // The code text as given (without the line break the document adds), or the table.
    std::variant<QString, PreviewTable> content;
    // The document positions [start, end) of the block, its frame boundaries included.
    int start = 0;
    int end = 0;
    // A code block: its frame. A table: its first cell, then its last (one when they are one).
    QList<PreviewRenderingCorner> corners;

    bool isTable() const { return std::holds_alternative<PreviewTable>(content); }
    // What a copy puts on the clipboard: the code text, or the table as Markdown.
    QString copyText() const;
};
