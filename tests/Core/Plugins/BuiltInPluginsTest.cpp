// The plug-ins that ship with the program as every window loads them: before the user's, never
// replaced by a user copy, and switched off in every window at once.

#include "BuiltInPluginFixture.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/PluginStartStops.h"
#include "Platform/UserDefaults.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Builds one or more plug-in managers in a test, each standing for a window, over the same
// settings, secrets and start-stop record.
class BuiltInPluginsTest : public BuiltInPluginFixture {
protected:
    void SetUp() override
    {
        BuiltInPluginFixture::SetUp();
        // Switching a plug-in off is stored in the settings, so what one test stores must not
        // decide which plug-ins the next one loads. The same reset is made again at the end.
        UserDefaults::resetForTesting();
        QDir().mkpath(userDirectory());
    }

    void TearDown() override
    {
        UserDefaults::resetForTesting();
        BuiltInPluginFixture::TearDown();
    }

    QString userDirectory() const { return pathFor(u"data/Halvenor/Plugins"_qs); }

    // A user's plug-in folder with this manifest and main script.
    void addUserPlugin(const QString &folder, const QByteArray &manifest, const QByteArray &script)
    {
        const QString path = userDirectory() + u'/' + folder + u".halvenorplugin"_qs;
        QDir().mkpath(path);
        for (const auto &[name, bytes] : {std::pair(u"manifest.json"_qs, manifest), std::pair(u"main.js"_qs, script)}) {
            QFile file(path + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }

    // A window's plug-ins, loaded as a window loads them.
    std::unique_ptr<PluginManager> window()
    {
        PluginManager::Setup setup;
        setup.directory = userDirectory();
        setup.builtInDirectory = builtInDirectory();
        setup.defaults = &PluginPreferences::defaultsForWindow(false);
        setup.secrets = secrets;
        setup.storeDirectory = pathFor(u"PluginData"_qs);
        setup.startStops = startStops;
        auto manager = std::make_unique<PluginManager>(setup);
        manager->start();
        return manager;
    }

    // What the window offers: its previews of a Markdown and a CSV file and its JSON commands.
    static QString offered(const PluginManager &plugins)
    {
        // Gives one line such as "Markdown/Markdown, Tables/CSV, 3", naming the plug-in and title
        // of each preview and then the number of JSON commands. The language passed is "normal",
        // so a preview has to be found by the file's extension.
        QStringList offers;
        for (const QString &file : {u"README.md"_qs, u"data.csv"_qs}) {
            const std::optional<PluginPreviewProvider> provider = plugins.preview(file, u"normal"_qs);
            offers << (provider ? provider->pluginName + u'/' + provider->title : u"none"_qs);
        }
        // There is no runtime while the plug-in is switched off, and that counts as 0 commands.
        const PluginRuntime *json = plugins.runtime(u"com.halvenor.json"_qs);
        offers << QString::number(json ? json->commands().size() : 0);
        return offers.join(u", ");
    }

    // Held by the fixture and handed to each manager, so two windows in one test share a single
    // store.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<PluginStartStops> startStops = std::make_shared<PluginStartStops>();
};

TEST_F(BuiltInPluginsTest, theBuiltInsLoadBeforeTheUsersAndAUserCopyOfOneIsIgnored)
{
    // The identifier alone makes this a copy of the built-in: its name and its folder are
    // different. It also claims "md" files, so loading it could change which preview README.md
    // gets.
    addUserPlugin(u"My Markdown"_qs, R"({"id": "com.halvenor.markdown", "name": "My Markdown"})",
                  "halvenor.addPreview({id: 'mine', title: 'Mine', extensions: ['md'], render: () => []});");
    addUserPlugin(u"Notes"_qs, R"({"id": "org.example.notes", "name": "Notes"})",
                  "halvenor.addCommand('n', 'Note', function () {});");
    const std::unique_ptr<PluginManager> plugins = window();

    QStringList loaded;
    for (const PluginRuntime *runtime : plugins->runtimes())
        loaded << runtime->bundle().manifest.name + (runtime->bundle().isBuiltIn ? u" (built in)"_qs : QString());
    // The order matters here: the built-ins come first and the user's plug-in last. The ignored
    // copy counts neither as a failure nor as switched off, as the two checks after this show.
    EXPECT_EQ(loaded, (QStringList{u"JSON (built in)"_qs, u"Markdown (built in)"_qs, u"Tables (built in)"_qs, u"Notes"_qs}));
    EXPECT_TRUE(plugins->failures().isEmpty());
    EXPECT_TRUE(plugins->disabled().isEmpty());
    EXPECT_EQ(offered(*plugins), u"Markdown/Markdown, Tables/CSV, 3"_qs);
}

TEST_F(BuiltInPluginsTest, aBuiltInSwitchedOffInOneWindowIsGoneFromEveryWindowAndStaysInstalled)
{
    const std::unique_ptr<PluginManager> first = window();
    const std::unique_ptr<PluginManager> second = window();

    // Both changes go through the first window's preferences only; the second window has to learn
    // of them by itself.
    first->preferences()->setEnabled(u"com.halvenor.markdown"_qs, false);
    first->preferences()->setEnabled(u"com.halvenor.json"_qs, false);

    for (PluginManager *plugins : {first.get(), second.get()}) {
        // Waits while events are processed, since the change need not have reached a window when
        // setEnabled returns. JSON and Markdown then offer nothing, while Tables goes on working.
        EXPECT_TRUE(QTest::qWaitFor([&] { return offered(*plugins) == u"none, Tables/CSV, 0"_qs; }, EventWaits::deadlineMs)) << offered(*plugins).toStdString();
        QStringList installed;
        for (const PluginBundle &bundle : plugins->installed())
            installed << bundle.manifest.name;
        // Switching off stops a plug-in but does not take it from the installed list, so it can be
        // switched on again.
        EXPECT_EQ(installed, (QStringList{u"JSON"_qs, u"Markdown"_qs, u"Tables"_qs}));
    }

    first->preferences()->setEnabled(u"com.halvenor.markdown"_qs, true);
    // Only Markdown comes back in the second window. The count stays 0 because JSON is still
    // switched off.
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered(*second) == u"Markdown/Markdown, Tables/CSV, 0"_qs; }, EventWaits::deadlineMs));
}

} // namespace
