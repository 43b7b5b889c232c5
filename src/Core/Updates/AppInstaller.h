#pragma once

#include "Core/Updates/ReleaseManifest.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// Puts a verified release in the place of the running program's release folder: the archive
// is checked again and unpacked from the very bytes checked into a hidden copy beside the
// folder, the copy is vetted, and a small shell script, started in a session of its own, waits
// for the program to end, swaps the two folders (moving the old one back when that fails) and
// starts the program again. Only a folder that `scripts/make-release` made (its stamp names
// this program) and whose parent the user may write is replaced: never a build tree, nor a
// program installed under a shared prefix, which the package manager keeps.
namespace AppInstaller {

// A staged release and the release folder it is to replace.
struct Staged {
    QString app;
    QString current;

    bool operator==(const Staged &) const = default;
};

// The stamp a release folder carries, and the program id it names.
inline const QString stampName = QStringLiteral("halvenor-release.json");
inline const QString programId = QStringLiteral("com.halvenor.editor");

// The release folder of the program at `program` (its `bin/halvenor`), or why it cannot
// replace itself.
std::expected<QString, QString> releaseFolder(const QString &program);
// The same for this program (by /proc/self/exe).
std::expected<QString, QString> runningReleaseFolder();

// The hidden folders beside `current`: the staged copy and the script's backup.
QString stagedPath(const QString &current);
QString backupPath(const QString &current);

// Checks the archive at `archive` again against `manifest`, `signature` and `publicKey`, and
// unpacks and vets it beside `current`. Slow: call it off the main thread.
std::expected<Staged, QString> stage(const QString &archive, const QByteArray &signature, const ReleaseManifest &manifest,
                                     const QString &publicKey, const QString &current);

// Why the unpacked release at `folder` is not `manifest`'s; none when it is.
std::optional<QString> appComplaint(const QString &folder, const ReleaseManifest &manifest);

// The swap script's text.
QString swapScript();
// Starts the swap script for `staged`, waiting for the process `pid`; returns the script's
// process id (also its process group's), or why it could not start.
std::expected<qint64, QString> launchSwap(const Staged &staged, qint64 pid);
// Gives up a swap whose program did not quit after all: ends the script's process group and
// deletes the staged copy.
void abandon(const Staged &staged, qint64 script);

} // namespace AppInstaller
