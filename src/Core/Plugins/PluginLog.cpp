/*
 * Defines the one logging category behind lcPlugins, declared in the header.
 */
#include "Core/Plugins/PluginLog.h"

Q_LOGGING_CATEGORY(lcPlugins, "halvenor.plugins")
