#pragma once

#include <QString>

// Why a file or folder could not be created, moved, copied or trashed. `message` is the
// system's description of the cause, without the item's name, which the caller puts around it.
struct FileOperationError {
    enum class Code {
        // Something is already at the destination; nothing was replaced.
        exists,
        other,
    };

    Code code = Code::other;
    int systemError = 0;
    QString message;

    static FileOperationError fromSystemError(int error);

    friend bool operator==(const FileOperationError &, const FileOperationError &) = default;
};
