#pragma once

#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginRuntime.h"
#include "support/IsolatedTest.h"
#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <memory>

// The plug-ins that ship with the program, read and started from the folder the build puts
// beside the program, as a window starts them.
class BuiltInPluginFixture : public IsolatedTest {
protected:
    static QString builtInDirectory() { return QStringLiteral(HALVENOR_BUILTIN_PLUGINS_DIR); }

    // The built-in plug-in in "<folder>.halvenorplugin", loaded; null (with a failure) when it
    // does not load.
    static std::unique_ptr<PluginRuntime> shipped(const QString &folder, PluginHostHandlers handlers = {})
    {
        std::expected<PluginBundle, PluginLoadError> bundle
            = PluginBundle::read(builtInDirectory() + u'/' + folder + QStringLiteral(".halvenorplugin"));
        if (!bundle) {
            ADD_FAILURE() << bundle.error().description().toStdString();
            return nullptr;
        }
        bundle->isBuiltIn = true;
        auto runtime = std::make_unique<PluginRuntime>(std::move(*bundle), std::move(handlers));
        if (const auto loaded = runtime->load(); !loaded) {
            ADD_FAILURE() << loaded.error().description().toStdString();
            return nullptr;
        }
        return runtime;
    }
};
