#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <chrono>
#include <optional>

// The temporary file an atomic write fills beside the file it replaces: ".<name>.<random>",
// hidden, with a random 64-bit number in base 36. A save killed midway leaves it behind; the
// sweep here removes such leftovers, and only those: a name that merely looks alike (".env.local",
// Vim's ".notes.txt.swp") is never touched.
namespace AtomicFileTemporary {

// How long a temporary file must have gone unchanged to count as left behind. A save still
// running writes its file and renames it within moments.
inline constexpr std::chrono::seconds leftoverAge{60};

// The temporary name for the file named `target` (a name, not a path) made from `random`; none
// when `random` spells a suffix the sweep would not know again (one in about fifty), so that the
// caller draws another.
std::optional<QByteArray> name(QByteArrayView target, quint64 random);

// Whether `name` is a temporary name that `name` makes for the file named `target`.
bool isNameFor(QByteArrayView name, QByteArrayView target);
// Whether `name` is a temporary name that `name` makes for any file.
bool isName(QByteArrayView name);

// Removes from `folder` what a write of the file named `target` (of any file, without one)
// left behind: files named so, regular, this user's, unchanged for `leftoverAge`. Returns how
// many went. Reads the folder's names, so it costs more in a large folder.
int removeLeftovers(const QByteArray &folder, std::optional<QByteArrayView> target = std::nullopt);

// The names in `folder` that are temporary names of any file, read once for many sweeps.
QList<QByteArray> namesIn(const QByteArray &folder);
// `removeLeftovers` of the file named `target` among `names` (from `namesIn`), without reading
// the folder again.
int removeLeftovers(const QByteArray &folder, const QList<QByteArray> &names, QByteArrayView target);

} // namespace AtomicFileTemporary
