/*
 * Builds the load errors and turns them into the sentences the user reads. Each named constructor
 * fills only the fields its kind uses, and description() picks the wording from the kind, so a new
 * kind needs both a constructor and a case there.
 */
#include "Core/Plugins/PluginLoadError.h"

namespace {

// The last part of a path without its trailing slashes: "/plugins/demo/" gives "demo", and a path
// without a slash comes back whole. The size check stops the loop at "/", which gives an empty
// name.
QString loadErrorLastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Leaves needed and supported at 0; only unsupportedAPIVersion sets them afterwards.
PluginLoadError loadErrorOf(PluginLoadError::Kind kind, const QString &path, const QString &text)
{
    PluginLoadError error;
    error.kind = kind;
    error.path = path;
    error.text = text;
    return error;
}

} // namespace

PluginLoadError PluginLoadError::unreadableManifest(const QString &folder)
{
    return loadErrorOf(Kind::unreadableManifest, folder, {});
}

PluginLoadError PluginLoadError::malformedManifest(const QString &folder, const QString &reason)
{
    return loadErrorOf(Kind::malformedManifest, folder, reason);
}

PluginLoadError PluginLoadError::missingScript(const QString &script)
{
    return loadErrorOf(Kind::missingScript, script, {});
}

PluginLoadError PluginLoadError::unsupportedAPIVersion(qint64 needed, qint64 supported)
{
    PluginLoadError error = loadErrorOf(Kind::unsupportedAPIVersion, {}, {});
    error.needed = needed;
    error.supported = supported;
    return error;
}

PluginLoadError PluginLoadError::duplicateID(const QString &id)
{
    return loadErrorOf(Kind::duplicateID, {}, id);
}

PluginLoadError PluginLoadError::builtIn(const QString &id)
{
    return loadErrorOf(Kind::builtIn, {}, id);
}

PluginLoadError PluginLoadError::malformedSecret(const QString &reason)
{
    return loadErrorOf(Kind::malformedSecret, {}, reason);
}

PluginLoadError PluginLoadError::script(const QString &message)
{
    return loadErrorOf(Kind::script, {}, message);
}

QString PluginLoadError::description() const
{
    // The sentences are joined with + where they include a path or text, so a "%1" inside a name
    // is kept as it is. Needed 3 and supported 2 fill the API sentence as "needs plugin API 3" and
    // "speaks 2". The malformedSecret case adds the closing full stop itself, while
    // malformedManifest ends with the reason as given.
    switch (kind) {
    case Kind::unreadableManifest:
        return u"“"_qs + loadErrorLastComponent(path) + u"” has no readable manifest.json."_qs;
    case Kind::malformedManifest:
        return u"“"_qs + loadErrorLastComponent(path) + u"” has a manifest.json that could not be read: "_qs + text;
    case Kind::missingScript:
        return u"The script “"_qs + loadErrorLastComponent(path) + u"” named by manifest.json is missing."_qs;
    case Kind::unsupportedAPIVersion:
        return u"This plugin needs plugin API %1; this version of Halvenor speaks %2."_qs.arg(needed).arg(supported);
    case Kind::duplicateID:
        return u"Another installed plugin already uses the id “"_qs + text + u"”."_qs;
    case Kind::builtIn:
        return u"“"_qs + text + u"” is built into Halvenor; it can be switched off but not replaced or removed."_qs;
    case Kind::malformedSecret:
        return u"This plugin's manifest declares credentials that cannot be used: "_qs + text + u"."_qs;
    case Kind::script:
        return text;
    }
    return text;
}
