#pragma once

#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginLoadError.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>

// Why a plug-in could not be installed or removed: the plug-in's own load error (not a plug-in,
// built in, its id taken), or what the file system or the credential store said, naming the
// item. `description()` is the text shown to the user.
struct PluginInstallError {
    std::optional<PluginLoadError> loadError;
    // The whole sentence, when there is no load error.
    QString text;
    // The user declined to replace the installed copy: nothing to report.
    bool isCancelled = false;

    static PluginInstallError of(const PluginLoadError &error) { return {error, {}, false}; }
    static PluginInstallError saying(const QString &text) { return {std::nullopt, text, false}; }
    static PluginInstallError cancelled() { return {std::nullopt, QStringLiteral("The user cancelled."), true}; }

    // The installed copy's id is taken and the caller may ask to replace it.
    bool isDuplicate() const { return loadError && loadError->kind == PluginLoadError::Kind::duplicateID; }
    QString description() const { return loadError ? loadError->description() : text; }

    friend bool operator==(const PluginInstallError &, const PluginInstallError &) = default;
};

// Told once, on the main thread, how an install that waits for the network ended.
using PluginInstallCompletion = std::function<void(const std::expected<PluginBundle, PluginInstallError> &)>;
