/*
 * Checks what a script asks about its plug-in's credentials before a handler sees it. Each of the
 * three credential methods first looks the name up in the manifest, so an undeclared name gets no
 * further. Storing then needs network consent and a value that fits in a header line, while
 * erasing and asking need neither.
 */
#include "Core/Plugins/PluginCredentials.h"

#include "Core/Plugins/PluginManifest.h"
#include "Core/Plugins/PluginStore.h"

namespace PluginCredentials {

namespace {

// The pointer leads into the manifest's own list, so it is good only while the manifest lives.
// Names must match exactly, including case.
const PluginSecret *declaredCredential(const PluginManifest *manifest, const QString &name)
{
    if (!manifest)
        return nullptr;
    for (const PluginSecret &secret : manifest->secrets)
        if (secret.name == name)
            return &secret;
    return nullptr;
}

QString undeclaredCredential(const QString &name)
{
    return u"“"_qs + name + u"” is not a credential this plugin declares in its manifest."_qs;
}

QString cannotStoreCredentials()
{
    return u"This build cannot store credentials."_qs;
}

} // namespace

QString networkSwitchedOff(const QString &pluginName)
{
    return u"Network access for “"_qs + pluginName + u"” is switched off. Turn it on in Manage Plugins."_qs;
}

bool breaksHeaderLine(QStringView text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

bool hasSecret(const PluginManifest *manifest, const PluginCredentialsHandlers &handlers, const QString &name)
{
    const PluginSecret *secret = declaredCredential(manifest, name);
    // The value is fetched just to see whether there is one, and the script gets the yes or no. An
    // undeclared name, an unset provider and an absent value all answer false.
    return secret && handlers.secretProvider && handlers.secretProvider(*secret).has_value();
}

std::optional<QString> setSecret(const PluginManifest *manifest, const PluginCredentialsHandlers &handlers,
                                 const QString &name, const QString &value)
{
    const PluginSecret *secret = declaredCredential(manifest, name);
    if (!secret)
        return undeclaredCredential(name);
    // An unset closure counts as no consent. `manifest` cannot be null here, since a declared
    // secret was found in it.
    if (!handlers.networkAllowed || !handlers.networkAllowed())
        return networkSwitchedOff(manifest->name);
    // Trimming comes before the checks, so "abc\n" is stored as "abc", while "a\nb" still holds
    // its break and is refused.
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return u"A credential cannot be empty. Use clearSecret() to remove one."_qs;
    if (PluginStore::utf8Length(trimmed) > largestValue)
        return u"A credential may be at most 4096 bytes."_qs;
    // It could never be sent: a header line cannot carry it.
    if (breaksHeaderLine(trimmed))
        return u"A credential cannot contain line breaks or NUL characters."_qs;
    if (!handlers.secretWriter)
        return cannotStoreCredentials();
    return handlers.secretWriter(*secret, trimmed);
}

std::optional<QString> clearSecret(const PluginManifest *manifest, const PluginCredentialsHandlers &handlers,
                                   const QString &name)
{
    // Consent is not asked for, so a value can be removed while network access is off.
    const PluginSecret *secret = declaredCredential(manifest, name);
    if (!secret)
        return undeclaredCredential(name);
    if (!handlers.secretEraser)
        return cannotStoreCredentials();
    return handlers.secretEraser(*secret);
}

} // namespace PluginCredentials
