#pragma once

#include "Platform/FileWriteError.h"

#include <QByteArrayView>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

// Writing files so that a failure never passes for success and never costs the old content.
// Every write is checked (short writes and interruptions are carried on), the data is synced to
// the disk before anything is renamed, and the result names the cause of a failure.
namespace AtomicFile {

// The calls that put bytes on the disk, so that a test can make them fail as a failing device
// would. The defaults are the system's own.
struct Io {
    ssize_t (*write)(int fd, const void *bytes, size_t size) = ::write;
    int (*fdatasync)(int fd) = ::fdatasync;
    // Syncs the folder once the new file has taken the old one's place.
    int (*fsync)(int fd) = ::fsync;
};

// The calls of a write whose options name none (`Options{}`): the system's, unless a test has
// put others in their place with `replaceStandardIo`.
Io standardIo();
// Makes `*io` the standard calls until it is called again (nullptr gives the system's back), so
// that a test can fail a write made through the layers above. `*io` must outlive that.
void replaceStandardIo(const Io *io);

struct Options {
    // The permissions the file gets, new or old (0600 for private files). Without them an
    // existing file keeps its own and a new one gets 0666 narrowed by the umask.
    std::optional<mode_t> mode;
    Io io = standardIo();
    // False: the file is only ever created. Anything at the path (a file, a folder, a link),
    // even one that appears while the new file is written, makes the write fail with EEXIST
    // (`Code::alreadyExists`) and stays as it was.
    bool replaceExisting = true;
};

// What a replacement that took place could not make sure of.
struct Written {
    // The folder could not be synced after the rename. The file holds the new bytes, but the
    // system may not have put the rename on the disk yet: a crash before it does can bring the
    // old file back.
    std::optional<FileWriteError> folderNotSynced;
};

// Bytes written one after the other, so that a byte-order mark and a body need not be joined.
using Chunks = std::span<const QByteArrayView>;

// Replaces the file at `path` with `chunks`. They go to a temporary file beside it, which takes
// its place only once every write, the sync and the close have succeeded; on any failure the
// temporary file is removed and the old file keeps its bytes. The new file keeps the old one's
// permissions, and its owner and group where the process may give them (it says in the log when
// it may not). Through a symbolic link the link's final target is replaced and the link kept; a
// loop of links, or a folder, pipe or device in the file's place, is refused. The folder is
// synced after the rename; as the new file is in place by then, a failure to do so is no failed
// write: it is logged and told in `Written`.
[[nodiscard]] std::expected<Written, FileWriteError> write(const QString &path, Chunks chunks, const Options &options = {});
[[nodiscard]] std::expected<Written, FileWriteError> write(const QString &path, QByteArrayView bytes, const Options &options = {});

// Hands out the bytes to write a piece at a time: each call gives the next piece (valid until
// the next call), an empty piece once all have been given, or nothing to give the write up.
using Pieces = std::function<std::optional<QByteArrayView>()>;
// As above, with the bytes made while they are written, so that a large file is never held
// whole in memory. A write that `pieces` gives up fails with `Code::abandoned` and, as every
// failure does, leaves the old file as it was.
[[nodiscard]] std::expected<Written, FileWriteError> write(const QString &path, const Pieces &pieces, const Options &options = {});

// A replacement made but not yet in place, for a caller that replaces many files at once: its
// bytes are in a temporary file beside the file at `target` (the end of any chain of links),
// with the old file's permissions and owner, on their way to the disk but not yet synced.
struct Staged {
    QByteArray target;
    QByteArray temporary;
};
// Makes the replacement of the file at `path` with `chunks` as `write` does, up to its sync.
[[nodiscard]] std::expected<Staged, FileWriteError> stage(const QString &path, Chunks chunks, const Options &options = {});
// Puts each staged file in its place as `write` would have, with the disk's waits shared: the
// data of every one of them is synced (on several threads), then each takes its target's
// place, then each folder is synced once. What `write` would have answered for each, in order;
// a file that failed keeps its old bytes.
[[nodiscard]] std::vector<std::expected<Written, FileWriteError>> commit(std::span<const Staged> staged,
                                                                         const Options &options = {});
// Removes a staged file that is not to be committed.
void discard(const Staged &staged);

// Adds `chunks` to the end of the existing regular file at `path` and syncs it. When that fails
// the file is cut back to its old length, so it holds all of them or none (a crash meanwhile
// can still leave part of the last). A missing file is not created: noSuchFile.
[[nodiscard]] std::expected<void, FileWriteError> append(const QString &path, Chunks chunks, const Options &options = {});

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail with EFBIG, as a full disk fails,
// instead of ending the program with SIGXFSZ. Called once at start.
void ignoreFileSizeSignal();

} // namespace AtomicFile
