#pragma once

#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginLoadError.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The folders plug-ins are listed from, and the listing of one of them.
namespace PluginDirectory {

// What one directory holds: the plug-ins that read, and the folders that did not with why.
struct Listing {
    QList<PluginBundle> loaded;
    QList<std::pair<QString, PluginLoadError>> failures;
};

// "Plugins" in the application-support folder (under the temporary folder when there is none).
// Not made here: the manager makes it when it first puts a plug-in there.
QString defaultDirectory();

// The plug-ins that ship with the program: "share/halvenor/BuiltInPlugins" under the install
// prefix, or for a program run from its build tree the folder "BuiltInPlugins" beside it.
// Nothing when neither is there.
std::optional<QString> builtIn();

// Every "<name>.halvenorplugin" folder in `directory` (the extension exactly so; hidden entries
// skipped), read in code-point order of their names. A folder whose id an earlier one took
// fails with `duplicateID`. A directory that cannot be listed lists as empty.
Listing bundles(const QString &directory);

} // namespace PluginDirectory
