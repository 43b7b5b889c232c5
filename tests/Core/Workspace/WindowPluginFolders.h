#pragma once

#include "Core/Plugins/PluginDirectory.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Plug-in folders put where a person installs them: the user's plug-in folder of the test's
// private home, which every window's plug-ins are loaded from.
namespace WindowPluginFolders {

// "<folder>.halvenorplugin" with a manifest of `id` and `name` (written as JSON, so any name
// goes) and `script` as its main script. Its path.
inline QString add(const QString &folder, const QString &id, const QString &name, const QByteArray &script)
{
    const QString path = PluginDirectory::defaultDirectory() + u'/' + folder + QStringLiteral(".halvenorplugin");
    QDir().mkpath(path);
    QFile manifest(path + QStringLiteral("/manifest.json"));
    if (manifest.open(QIODevice::WriteOnly))
        manifest.write(QJsonDocument(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}}).toJson());
    QFile main(path + QStringLiteral("/main.js"));
    if (main.open(QIODevice::WriteOnly))
        main.write(script);
    return path;
}

} // namespace WindowPluginFolders
