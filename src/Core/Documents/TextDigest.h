#pragma once

#include <QStringView>

#include <optional>
#include <span>
#include <vector>

class TextStorage;

// What tells a document whether its text is still the saved one: the first eight bytes of the
// SHA-256 of the text's UTF-16 units. A collision would make a changed text look saved, so a
// weak hash will not do. None should OpenSSL fail, which leaves the text counted as changed.
namespace TextDigest {

// The digest of the pieces one after the other.
std::optional<quint64> of(std::span<const QStringView> pieces);

// The storage's text in the pieces it lies in (no copy): views into it, valid until its
// characters next change.
std::vector<QStringView> piecesOf(const TextStorage &storage);

} // namespace TextDigest
