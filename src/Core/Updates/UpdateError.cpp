#include "Core/Updates/UpdateError.h"

QString UpdateError::description() const
{
    // The store edition's updates come with the system's packages.
    if (kind == unavailableInThisEdition)
        return QStringLiteral("Your package manager keeps this edition up to date.");
    return text;
}
