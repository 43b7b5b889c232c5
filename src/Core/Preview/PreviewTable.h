#pragma once

#include "Core/Preview/PreviewSpan.h"

#include <QList>
#include <QString>

// A table of styled cells. Rows may be shorter than others; a missing cell is shown empty.
struct PreviewTable {
    using Cell = QList<PreviewSpan>;

    // One cell per header cell; none means the table has no header row.
    QList<Cell> headers;
    QList<QList<Cell>> rows;

    // The most cells of the header and of any row; 0 for a table with neither.
    int columnCount() const;

    // The table as a Markdown pipe table, columns padded to one width, cell styles written back
    // as marks: what every "copy table" action puts on the clipboard.
    QString markdown() const;

    friend bool operator==(const PreviewTable &, const PreviewTable &) = default;
};
