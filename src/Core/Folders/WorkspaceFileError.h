#pragma once

#include <QString>

// Why a ".code-workspace" file could not be read or written; `message` is the sentence shown to
// the user after the line that names the file.
struct WorkspaceFileError {
    QString message;

    friend bool operator==(const WorkspaceFileError &, const WorkspaceFileError &) = default;
};
