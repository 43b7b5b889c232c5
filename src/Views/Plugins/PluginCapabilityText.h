#pragma once

#include "Core/Plugins/PluginPreferences.h"

#include <QString>

struct PluginManifest;

// What the plug-in sheets say about each capability a manifest may ask for: the switch of the
// permissions panel with its explanation, and the line under a plug-in's row in either of its
// two states.
namespace PluginCapabilityText {

using Capability = PluginPreferences::Capability;

struct Consent {
    QString title;
    QString subtitle;
    QString explanation;
};

struct RowLabel {
    QString text;
    QString symbol;
};

// Whether the manifest asks for the capability.
bool asks(const PluginManifest &manifest, Capability capability);
Consent consent(const PluginManifest &manifest, Capability capability);
RowLabel rowLabel(const PluginManifest &manifest, Capability capability, bool granted);

} // namespace PluginCapabilityText
