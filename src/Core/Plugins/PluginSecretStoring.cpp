/*
 * Fingerprints a credential's destination, so header spellings differing only in case bind alike.
 */
#include "Core/Plugins/PluginSecretStoring.h"

#include "Core/Plugins/PluginFingerprint.h"

QString PluginSecretStoring::binding(const PluginSecret &secret)
{
    return PluginFingerprint::of({secret.host, secret.header.toLower(), secret.prefix});
}
