/*
 * Copies the program's fixed identity into Qt's application-wide properties.
 */
#include "Platform/AppIdentity.h"

#include <QGuiApplication>

namespace AppIdentity {

void applyTo(QCoreApplication &app)
{
    app.setApplicationName(QString::fromLatin1(displayName));
    app.setOrganizationDomain(QStringLiteral("halvenor.com"));
    app.setApplicationVersion(QStringLiteral(HALVENOR_VERSION));
    // The desktop file name belongs to QGuiApplication; for a plain QCoreApplication the cast
    // gives null and it stays unset.
    if (qobject_cast<QGuiApplication *>(&app))
        QGuiApplication::setDesktopFileName(QString::fromLatin1(applicationId));
}

} // namespace AppIdentity
