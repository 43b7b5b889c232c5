#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>

// Reading one file that find or replace in files looks at. Only a regular file is read, never
// through a symbolic link, and never more than the walk's size limit: a file that grew past it
// since the walk measured it is refused rather than read without end.
namespace CandidateFile {

enum class Problem {
    // Missing, not permitted, a link, a pipe or other non-file, or a read error.
    unreadable,
    tooLarge,
    // A zero byte in its first 1,024 bytes, unless it starts with a byte-order mark.
    binary,
};

// How many bytes are sniffed for a zero byte.
inline constexpr qsizetype sniffLength = 1024;

[[nodiscard]] std::expected<QByteArray, Problem> read(const QString &path);
// The same into `bytes`, whose memory is kept for the next file: a search reads thousands of
// files only to look at each once, and a fresh block for each costs more than the look.
[[nodiscard]] std::expected<void, Problem> read(const QString &path, QByteArray &bytes);

// Starts with the byte-order mark of UTF-16, either order: its bytes hold zeros and no ASCII
// needle.
bool isUtf16(QByteArrayView bytes);

} // namespace CandidateFile
