#pragma once

#include "Platform/UserDefaultsError.h"

#include <QString>
#include <QVariantMap>

#include <expected>
#include <optional>

// The files of the settings domains: `$XDG_CONFIG_HOME/halvenor/<domain>.json`, private to the
// user (folder 0700, files 0600), each replaced as a whole so that a crash mid-write leaves the
// old file rather than half a new one. Writers of a domain go through UserDefaultsChanges, which
// merges under the folder's lock; these functions alone do not keep out other writers.
namespace UserDefaultsFile {

// The folder as the environment names it at this moment, so that a changed XDG_CONFIG_HOME
// (as in tests) is followed by the next instance.
QString folder();

// A domain name becomes a file name, so it may not reach outside the folder: not empty, no
// "/", no leading ".".
bool isValidDomainName(const QString &domainName);

QString path(const QString &folder, const QString &domainName);

// The error of a write of `path` that failed for `reason`.
UserDefaultsError writeFailure(const QString &path, const QString &reason);

// Makes the folder that `path` goes in, private to the user, unless it exists.
[[nodiscard]] std::expected<void, UserDefaultsError> ensureFolder(const QString &path);

// The values in the file; nullopt when there is no file.
[[nodiscard]] std::expected<std::optional<QVariantMap>, UserDefaultsError> read(const QString &path);

// Replaces the file atomically, creating the folder if need be. No values, no file: an emptied
// domain is removed rather than left behind as "{}".
[[nodiscard]] std::expected<void, UserDefaultsError> write(const QString &path, const QVariantMap &values);

// Renames a file that cannot be used (`failure` says why) to "<path>.corrupt-<UTC time stamp>"
// for the user to recover by hand, with one warning. A file that cannot be renamed either is
// left as it is, and the error says so: nothing may then be written over it.
[[nodiscard]] std::expected<void, UserDefaultsError> setAside(const QString &path,
                                                const UserDefaultsError &failure);

// The values a new instance starts from: the file's, or none when there is no file or it was
// set aside (one bad edit must not keep the program from starting). The error of `setAside`
// when the file can be neither used nor set aside.
[[nodiscard]] std::expected<QVariantMap, UserDefaultsError> load(const QString &path);

} // namespace UserDefaultsFile
