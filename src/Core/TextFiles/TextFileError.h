#pragma once

#include <QString>

// Why a text file could not be read or written. `message` is the sentence shown to the user;
// `code` lets a caller tell the cases apart without reading it.
struct TextFileError {
    enum class Code {
        noSuchFile,
        noPermission,
        // A folder, pipe, device or socket: only regular files are read or replaced as text.
        notRegularFile,
        readFailed,
        // The text holds a character the chosen encoding cannot write.
        inapplicableEncoding,
        // The folder the file should go into does not exist.
        noSuchFolder,
        writeFailed,
        // The reader gave the read up; nobody is told of it.
        cancelled,
    };

    Code code = Code::readFailed;
    QString message;

    friend bool operator==(const TextFileError &, const TextFileError &) = default;
};
