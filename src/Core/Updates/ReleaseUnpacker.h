#pragma once

#include <QString>

#include <optional>

// Unpacks a release archive's one top folder "Halvenor/" into a new folder, never trusting the
// archive: only folders, regular files and links that stay inside it (relative, without "..")
// are taken; set-user-id and set-group-id bits, devices, FIFOs, hard links, absolute names and
// ".." refuse the whole archive; modes become 0755 or 0644. Nothing is written through a link:
// every folder on the way is opened without following one. Slow: call it off the main thread.
namespace ReleaseUnpacker {

// The archive's only top folder.
inline const QString topFolder = QStringLiteral("Halvenor");

// Unpacks the xz tar archive read from `descriptor` (from where it stands) into `target`, a
// folder that must not exist yet. Why it could not; none when it did.
std::optional<QString> unpack(int descriptor, const QString &target);

} // namespace ReleaseUnpacker
