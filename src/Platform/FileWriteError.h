#pragma once

#include <QString>

// Why a file could not be written. `message` is a sentence for the user naming the cause (a full
// disk, a read-only file system, …) without the file's name, which the caller puts around it;
// `code` lets a caller tell the causes apart, `systemError` keeps the errno for the log.
struct FileWriteError {
    enum class Code {
        noSpace,
        quotaExceeded,
        // Past the largest file the system lets this process write (RLIMIT_FSIZE).
        fileTooLarge,
        readOnlyFileSystem,
        noPermission,
        nameTooLong,
        // The folder the file should go into is missing (or a part of its path is no folder).
        noSuchFolder,
        // A file that is to be added to is not there.
        noSuchFile,
        // A folder, pipe, device or socket stands where the file should be.
        notRegularFile,
        symbolicLinkLoop,
        // A write that may only create the file found one there.
        alreadyExists,
        ioError,
        // Whoever handed out the bytes gave the write up before the end.
        abandoned,
        other,
    };

    Code code = Code::other;
    int systemError = 0;
    QString message;

    // The error an errno stands for, with its message.
    static FileWriteError fromSystemError(int error);
    static FileWriteError withCode(Code code, int systemError = 0);

    friend bool operator==(const FileWriteError &, const FileWriteError &) = default;
};
