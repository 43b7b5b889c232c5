#pragma once

#include "Core/TextFiles/LineEnding.h"
#include "Core/TextFiles/LoadedFile.h"
#include "Core/TextFiles/SavedTextFile.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/TextFiles/TextFileError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Turns the bytes of a text file into editable text and back, so that a file keeps its
// encoding, byte-order mark and line endings when it is opened and saved. Keeps no state: find
// in files calls it on worker threads while documents load and save on the main thread.
//
// Paths are local file paths (the documents' file URLs).
namespace TextFileIO {

// A file larger than this many bytes opens only when the user says so, and nothing else reads
// or makes a text that large unasked.
inline constexpr qint64 largeFileThreshold = 25'165'824;

// Decides which encoding the bytes are in, in this order: a byte-order mark (UTF-8, UTF-16 LE,
// UTF-16 BE), strict UTF-8, Windows-1252, ISO Latin-1; never fails. The text keeps its breaks
// as they are.
std::pair<QString, TextEncoding> decode(QByteArrayView bytes);

// The convention the text mostly uses, by a vote over its first breaks (CRLF wins its ties,
// LF a tie with CR). Give it the text before its breaks are normalised.
LineEnding detectLineEnding(QStringView text);

// Reads a regular file whole, decodes it, detects its line ending and turns every break into
// "\n". Folders, pipes and devices are refused without being read.
[[nodiscard]] std::expected<LoadedFile, TextFileError> load(const QString &url);

// What a read on a worker thread reports on its way and is asked between its steps. Both are
// called on the reading thread.
struct ReadProgress {
    // The bytes read so far of the file's size; decoding follows the last report.
    std::function<void(qint64 read, qint64 size)> advanced;
    // True ends the read early with a `cancelled` error.
    std::function<bool()> isCancelled;
};

// `load`, reading a large file a piece at a time so that it can tell its progress and stop
// when no one waits for it any more.
[[nodiscard]] std::expected<LoadedFile, TextFileError> load(const QString &url, const ReadProgress &progress);

// Writes `text` (breaks "\n") in the encoding, with its byte-order mark, and the line ending.
// The file is replaced atomically: a symbolic link keeps pointing at it, its permissions stay,
// and so do its owner and group where the process may keep them. A character the encoding
// cannot hold fails the save, naming the character and its line; so does a write or sync the
// system refuses (a full disk, a read-only file system, …), naming the cause. After a failure
// the file on disk is as it was. Once the file holds the new text the save has succeeded, even
// when the system cannot confirm the text reached the disk; the result then carries a warning.
[[nodiscard]] std::expected<SavedTextFile, TextFileError> save(QStringView text, const QString &to, const TextEncoding &encoding,
                                        LineEnding lineEnding);

// `save` in two steps, for a save whose text may change once it is encoded: the bytes `save`
// would write (made in parts side by side, handed out as the parts), or the unwritable
// character `save` would name; then those bytes written to `to` as `save` writes them.
[[nodiscard]] std::expected<std::vector<QByteArray>, TextFileError> encode(QStringView text, const QString &to,
                                                                           const TextEncoding &encoding, LineEnding lineEnding);
[[nodiscard]] std::expected<SavedTextFile, TextFileError> write(std::span<const QByteArray> pieces, const QString &to);

// The whole content of a regular file, for callers that decode it themselves (reading a file
// again in an encoding the user chose). Refuses what `load` refuses.
[[nodiscard]] std::expected<QByteArray, TextFileError> readContents(const QString &url);

// The bytes as text in the encoding's character set, or none when they are not valid in it or
// would not be saved back as the same bytes.
// A byte-order mark is not skipped: it becomes the text's first character.
std::optional<QString> decodeStrictly(QByteArrayView bytes, const TextEncoding &encoding);

// Every "\r\n" becomes "\n", then every remaining "\r" becomes "\n". One pass, in the text's own
// memory when no one else shares it.
QString normalizeLineBreaks(QString text);

} // namespace TextFileIO
