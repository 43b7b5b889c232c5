#pragma once

#include "Platform/DefaultApplications.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>

// The desktop's defaults in memory: a table of type to desktop file, types whose change the
// desktop refuses, and the questions it was asked, in order.
class FakeDefaultApplications : public DefaultApplications {
public:
    QString defaultFor(const QString &mimeType) const override
    {
        const QMutexLocker lock(&mutex);
        return defaults.value(mimeType);
    }
    bool makeDefault(const QString &desktopFile, const QString &mimeType) override
    {
        const QMutexLocker lock(&mutex);
        asked.append(mimeType);
        if (refused.contains(mimeType))
            return false;
        defaults.insert(mimeType, desktopFile);
        return true;
    }

    mutable QMutex mutex;
    QHash<QString, QString> defaults;
    QSet<QString> refused;
    QStringList asked;
};
