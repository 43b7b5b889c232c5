/*
 * Joins operation and reason into one sentence, adding the final full stop.
 */
#include "Core/Plugins/PluginSecretError.h"

QString PluginSecretError::description() const
{
    return u"Could not "_qs + operation + u" this credential in your keyring: "_qs + message + u"."_qs;
}
