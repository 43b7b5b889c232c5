#pragma once

#include <QString>
#include <QUrl>

// The one spelling of a file's location that search results, bookmarks and open tabs are
// compared by: symbolic links resolved (in the part of the path that exists, when its last
// components do not exist yet), "." and ".." removed, no trailing "/", and the "/private"
// of paths under "/private/var", "/private/tmp" and "/private/etc" dropped so that paths
// recorded on a system that reports them that way compare equal to ours. A relative path
// counts from the current folder; an empty one stays empty.
namespace PathKey {

QString canonicalPath(const QUrl &url);
QString canonicalPath(const QString &path);

} // namespace PathKey
