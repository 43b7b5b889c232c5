#pragma once

#include <QString>

#include <expected>

// Where the program keeps its own files. Every call reads the environment afresh, so that a
// changed HOME or XDG folder (as in tests) takes effect at once.
namespace AppPaths {

struct Error {
    QString message;

    bool operator==(const Error &) const = default;
};

// The folder "Halvenor" in the user's data folder ($XDG_DATA_HOME), created owner-only when
// missing. When it cannot be made, "Halvenor-<uid>" in the temporary folder stands in, made
// owner-only. Anyone may make a folder of that name first, so it fails when the folder there is
// not ours alone (someone else made it, it is a link, or others may enter it): what is kept in
// it (unsaved text, transcripts, keys) could be read by another user.
[[nodiscard]] std::expected<QString, Error> applicationSupport();

// A subfolder of `applicationSupport()` such as "UnsavedBuffers" or "Plugins", created
// owner-only when missing (with the same stand-in when that fails).
[[nodiscard]] std::expected<QString, Error> applicationSupport(const QString &subfolder);

// The temporary folder ($TMPDIR or /tmp).
QString temporary();

// The per-user folder for sockets: $XDG_RUNTIME_DIR when it is a folder of ours that only we
// may enter; otherwise "halvenor-<uid>" in the temporary folder, made owner-only. Fails when
// that folder is not ours (someone else made it, or it is a link), since a socket placed there
// could be watched or replaced by another user.
[[nodiscard]] std::expected<QString, Error> runtime();

} // namespace AppPaths
