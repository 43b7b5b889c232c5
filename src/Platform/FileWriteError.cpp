/*
 * Builds write errors whose code, errno and user message agree. An errno is first sorted into a
 * code by codeOf, then withCode attaches the sentence from messageFor. Callers that know the cause
 * without an errno enter at withCode directly, where the errno may be 0.
 */
#include "Platform/FileWriteError.h"

#include <cerrno>

namespace {

using Code = FileWriteError::Code;

// Several errnos can share a code, such as EACCES and EPERM. No errno leads to noSuchFile or
// abandoned; those reach an error only through withCode.
Code codeOf(int error)
{
    switch (error) {
    case ENOSPC:
        return Code::noSpace;
    case EDQUOT:
        return Code::quotaExceeded;
    case EFBIG:
        return Code::fileTooLarge;
    case EROFS:
        return Code::readOnlyFileSystem;
    case EACCES:
    case EPERM:
        return Code::noPermission;
    case ENAMETOOLONG:
        return Code::nameTooLong;
    // When a write creates its file, a missing name is no error, so ENOENT then points at the
    // folder part of the path.
    case ENOENT:
    case ENOTDIR:
        return Code::noSuchFolder;
    case EISDIR:
        return Code::notRegularFile;
    case ELOOP:
        return Code::symbolicLinkLoop;
    case EEXIST:
        return Code::alreadyExists;
    case EIO:
        return Code::ioError;
    default:
        return Code::other;
    }
}

QString messageFor(Code code, int error)
{
    // Without a default label, a compiler that checks enum switches can point out a new code that
    // has no sentence here.
    switch (code) {
    case Code::noSpace:
        return QStringLiteral("There isn’t enough space on the disk.");
    case Code::quotaExceeded:
        return QStringLiteral("Your disk quota is used up.");
    case Code::fileTooLarge:
        return QStringLiteral("The file would be larger than the system allows.");
    case Code::readOnlyFileSystem:
        return QStringLiteral("The file system is read-only.");
    case Code::noPermission:
        return QStringLiteral("You don’t have permission.");
    case Code::nameTooLong:
        return QStringLiteral("The file name is too long.");
    case Code::noSuchFolder:
        return QStringLiteral("The folder doesn’t exist.");
    case Code::noSuchFile:
        return QStringLiteral("The file doesn’t exist.");
    case Code::notRegularFile:
        return QStringLiteral("It isn’t a regular file.");
    case Code::symbolicLinkLoop:
        return QStringLiteral("Its symbolic links lead round in a loop.");
    case Code::alreadyExists:
        return QStringLiteral("A file of that name already exists.");
    case Code::ioError:
        return QStringLiteral("The disk reported an input/output error.");
    case Code::abandoned:
        return QStringLiteral("The write was given up before the end.");
    case Code::other:
        break;
    }
    // Only Code::other gets this far: the system's text when there is an errno, a general sentence
    // when it is 0.
    return error != 0 ? qt_error_string(error) + QLatin1Char('.') : QStringLiteral("An unknown error occurred.");
}

} // namespace

FileWriteError FileWriteError::fromSystemError(int error)
{
    return withCode(codeOf(error), error);
}

FileWriteError FileWriteError::withCode(Code code, int systemError)
{
    return {code, systemError, messageFor(code, systemError)};
}
