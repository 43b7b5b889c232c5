#pragma once

#include "Core/Updates/ReleaseManifest.h"

#include <QByteArray>
#include <QString>

class QFile;

#include <optional>

// Whether a downloaded archive is the release its manifest describes and its maker signed: its
// exact size, its SHA-256, that it is an xz archive, and its minisign signature. The file is
// read once, in 1 MiB pieces, each hashed for both digests at the same time on two threads, so
// that 256 MiB never sit in memory and take about as long as the slower digest alone. Slow:
// call it off the main thread.
namespace ReleaseVerifier {

// The size of the pieces read.
constexpr qint64 pieceSize = 1 << 20;

// Why the file at `path` is not that release; none when it is.
std::optional<QString> complaint(const QString &path, const ReleaseManifest &manifest, const QByteArray &signature,
                                 const QString &publicKey);
// The same of `file`, open for reading, from where it stands to its end.
std::optional<QString> complaint(QFile &file, const ReleaseManifest &manifest, const QByteArray &signature,
                                 const QString &publicKey);

} // namespace ReleaseVerifier
