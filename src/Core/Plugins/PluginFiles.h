#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading the small files a plug-in brings (its manifest, its script, its store).
namespace PluginFiles {

// The whole of the regular file at `path` when it holds at most `limit` bytes; nothing for
// anything else. Opened without blocking, so a FIFO in its place is refused, not waited on.
std::optional<QByteArray> regularFileBytes(const QString &path, qint64 limit);

} // namespace PluginFiles
