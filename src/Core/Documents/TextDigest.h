#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

class TextStorage;
struct TextRange;

// What tells a document whether its text is still the saved one: the first eight bytes of the
// SHA-256 of the text's UTF-16 units. A collision would make a changed text look saved, so a
// weak hash will not do. None should OpenSSL fail, which leaves the text counted as changed.
namespace TextDigest {

// A text's digest in blocks of `blockLength` units (the last one shorter), one digest each: two
// texts of one length that are known to agree outside a range are compared by the blocks that
// meet the range alone, so the cost follows the range rather than the text.
inline constexpr qsizetype blockLength = 1 << 16;
using Blocks = std::vector<quint64>;
std::optional<Blocks> blocksOf(std::span<const QStringView> pieces);
// The same of a text in one piece, a long one hashed in parts side by side.
std::optional<Blocks> blocksOf(QStringView text);
// Whether the storage's text has the digests `blocks` (of a text as long as it) in every block
// that meets `range`; false should OpenSSL fail.
bool blocksMatch(const TextStorage &storage, const Blocks &blocks, TextRange range);

// The storage's text in the pieces it lies in (no copy): views into it, valid until its
// characters next change.
std::vector<QStringView> piecesOf(const TextStorage &storage);

} // namespace TextDigest
