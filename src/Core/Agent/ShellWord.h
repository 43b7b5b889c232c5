#pragma once

#include <QString>

// One word of a command line that a shell reads, whatever characters it holds.
namespace ShellWord {

// `word` in single quotes, each single quote in it closed, escaped and reopened.
QString quoted(const QString &word);

// `word` as it is when a shell reads it unchanged, else `quoted(word)`.
QString quotedWhereNeeded(const QString &word);

} // namespace ShellWord
