#pragma once

#include <QString>

// Why a vault could not be read, opened, changed or written. `message` is what the user is
// shown; the fixed cases always read the same, the others carry the text of the part that
// failed (the JSON reader, the cipher, the file system).
struct VaultError {
    enum class Code {
        // A well-formed file whose fields break a rule of the format, or duplicate note ids.
        invalid,
        // Wrong password or recovery key, or a damaged key box: these are not told apart.
        credential,
        // A new password of fewer than 12 characters.
        password,
        // Notes that encode to more than 5 MiB.
        tooLarge,
        // The file on disk is not the one last read or written.
        conflict,
        // The system's random source failed.
        random,
        // A vault file over 8 MiB.
        fileTooLarge,
        // A new password of more than 4,096 UTF-8 bytes.
        passwordTooLong,
        // The JSON reader's: a required key or value is missing.
        missingData,
        // The JSON reader's: anything else it could not read.
        badData,
        // The cipher's: a box that does not open (altered bytes, another key or purpose).
        cipher,
        // The file system's, in its own words.
        file,
    };

    Code code = Code::invalid;
    QString message;

    // The error of a fixed case, with its fixed message.
    static VaultError of(Code code);
    // An error whose message comes from the part that failed.
    static VaultError withMessage(Code code, const QString &message);

    const QString &description() const { return message; }

    friend bool operator==(const VaultError &, const VaultError &) = default;
};
