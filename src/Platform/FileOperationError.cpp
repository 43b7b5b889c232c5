/*
 * Turns an errno into an error value, setting EEXIST apart so callers can recognise an occupied
 * destination.
 */
#include "Platform/FileOperationError.h"

#include <cerrno>
#include <cstring>

FileOperationError FileOperationError::fromSystemError(int error)
{
    const Code code = error == EEXIST ? Code::exists : Code::other;
    return FileOperationError{code, error, QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.')};
}
