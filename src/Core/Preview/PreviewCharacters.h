#pragma once

#include <QString>

#include <limits>

// Lengths in user-perceived characters (extended grapheme clusters), as preview labels are
// limited and table columns are padded.
namespace PreviewCharacters {

// The number of characters in `text`, counted no further than `limit` + 1.
qsizetype count(const QString &text, qsizetype limit = std::numeric_limits<qsizetype>::max() - 1);

} // namespace PreviewCharacters
