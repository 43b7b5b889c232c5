/*
 * Joins the call's name and strerror's text, decoded from the local 8-bit encoding.
 */
#include "Platform/UnixSocketError.h"

#include <cstring>

QString UnixSocketError::message() const
{
    return call + QStringLiteral(" failed: ") + QString::fromLocal8Bit(std::strerror(error));
}
