#pragma once

#include <QString>

// Why a plug-in did not load or cannot be changed. `description()` is the sentence shown to the
// user as it stands (the manager lists it under "Did Not Load").
struct PluginLoadError {
    enum class Kind {
        unreadableManifest,
        malformedManifest,
        missingScript,
        unsupportedAPIVersion,
        duplicateID,
        builtIn,
        malformedSecret,
        script,
    };

    Kind kind = Kind::script;
    // The folder (unreadableManifest, malformedManifest) or the script (missingScript), as given.
    QString path;
    // The reason (malformedManifest, malformedSecret), the plug-in id (duplicateID, builtIn) or
    // the message (script).
    QString text;
    // unsupportedAPIVersion: what the plug-in needs and what the host speaks.
    qint64 needed = 0;
    qint64 supported = 0;

    static PluginLoadError unreadableManifest(const QString &folder);
    static PluginLoadError malformedManifest(const QString &folder, const QString &reason);
    static PluginLoadError missingScript(const QString &script);
    static PluginLoadError unsupportedAPIVersion(qint64 needed, qint64 supported);
    static PluginLoadError duplicateID(const QString &id);
    static PluginLoadError builtIn(const QString &id);
    static PluginLoadError malformedSecret(const QString &reason);
    static PluginLoadError script(const QString &message);

    QString description() const;

    friend bool operator==(const PluginLoadError &, const PluginLoadError &) = default;
};
