/*
 * Gives widget tests a plug-in manager that reads real files below the test's own paths. SetUp
 * makes the two plug-in directories, addPlugin fills them, and loaded builds a manager over both,
 * so plug-ins have to be added before loaded, and bundle can be asked only after it. The secret
 * store is shared with the manager, which lets a test inspect it or make it fail from outside.
 */
#pragma once

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QWidget>

#include <memory>

// A real plug-in manager over plug-in folders written into the test's own home, with its
// credentials in memory, for the plug-in sheets.
class PluginSheetFixture : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        UserDefaults::resetForTesting();
        QDir().mkpath(userDirectory());
        QDir().mkpath(builtInDirectory());
    }
    void TearDown() override
    {
        // The manager was given a pointer to the defaults, so it goes before they are reset.
        plugins.reset();
        UserDefaults::resetForTesting();
        IsolatedTest::TearDown();
    }

    QString userDirectory() const { return pathFor(QStringLiteral("data/Halvenor/Plugins")); }
    QString builtInDirectory() const { return pathFor(QStringLiteral("BuiltInPlugins")); }

    // "<folder>.halvenorplugin" with the manifest and main script, in the user folder or the
    // built-in one.
    QString addPlugin(const QString &folder, const QByteArray &manifest, const QByteArray &script = {}, bool builtIn = false)
    {
        // With the folder "keys" this gives "keys.halvenorplugin" in the user directory, or in the
        // built-in one if asked.
        const QString path = (builtIn ? builtInDirectory() : userDirectory()) + u'/' + folder + QStringLiteral(".halvenorplugin");
        QDir().mkpath(path);
        write(path + QStringLiteral("/manifest.json"), manifest);
        write(path + QStringLiteral("/main.js"), script);
        return path;
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A second call replaces the manager, and references to the earlier one dangle, but the
    // secrets are kept.
    PluginManager &loaded()
    {
        PluginManager::Setup setup;
        setup.directory = userDirectory();
        setup.builtInDirectory = builtInDirectory();
        setup.defaults = &PluginPreferences::defaultsForWindow(false);
        setup.secrets = secrets;
        setup.storeDirectory = pathFor(QStringLiteral("PluginData"));
        plugins = std::make_unique<PluginManager>(setup);
        plugins->reload();
        return *plugins;
    }

    // An unknown id fails the test and gives an empty bundle, so the caller can still go on.
    PluginBundle bundle(const QString &id) const
    {
        for (const PluginBundle &each : plugins->installed())
            if (each.id() == id)
                return each;
        ADD_FAILURE() << "not installed: " << id.toStdString();
        return {};
    }

    // The texts of the visible labels inside `widget`, in order.
    static QStringList texts(const QWidget &widget)
    {
        QStringList found;
        for (const QLabel *label : widget.findChildren<QLabel *>())
            if (!label->text().isEmpty() && !label->isHidden())
                found << label->text();
        return found;
    }

    // Null when no child of that type has the name, which tests also use to check that something
    // is absent.
    template<typename Widget = QAbstractButton>
    static Widget *named(const QWidget &widget, const QString &name)
    {
        return widget.findChild<Widget *>(name);
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<PluginManager> plugins;
};
