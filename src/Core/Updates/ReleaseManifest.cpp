#include "Core/Updates/ReleaseManifest.h"

#include <QCoreApplication>

namespace ReleaseManifest {

QString runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

} // namespace ReleaseManifest
