#pragma once

#include <QString>

// A credential that a manifest declares. The user keeps its value in the keyring; the host sends
// it as `header` (after `prefix`) on requests to `host`. Scripts never read the value.
struct PluginSecret {
    QString name;
    // Shown to the user; `name` when the manifest gives none.
    QString label;
    QString header = QStringLiteral("Authorization");
    QString prefix;
    // Lower-cased as given, nothing else: it must equal one of the manifest's hosts.
    QString host;

    friend bool operator==(const PluginSecret &, const PluginSecret &) = default;
};
