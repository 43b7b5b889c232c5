#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

// The file through which a later run finds the model proxy an earlier one started: the process
// id in decimal without a line break. Every failure to read, write or remove it is ignored.
namespace ProxyPidFile {

// "proxy.pid" in the program's own folder; none when there is no such folder.
std::optional<QString> defaultPath();
// The id recorded, when the file holds a decimal number above 1 (surrounding spaces and line
// breaks allowed); a number of 1 or below would reach `kill` as a process group.
std::optional<pid_t> read(const QString &path);
// Replaces the file atomically, readable by its owner only.
void write(const QString &path, pid_t pid);
void remove(const QString &path);

} // namespace ProxyPidFile
