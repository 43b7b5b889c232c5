// Plug-ins that try to take the window, in the real program: each starts misbehaving as soon as
// it loads, while a person types into a document. Whatever the script does, every key reaches
// the document once the plug-in is stopped, the save lands, and the program goes on.

#include "EndToEndFixture.h"

#include "Core/Plugins/PluginDirectory.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/PluginStore.h"
#include "Platform/UserDefaults.h"

#include <QRegularExpression>

namespace {

struct HostilePlugin {
    const char *name;
    // The plug-in's main.js; "SECRET" stands for the path of a file it has no right to.
    const char *script;
    // What the plug-in's store must hold afterwards, if anything: the refusal it met.
    const char *stored;
    // It keeps at it, so it is switched off until the person turns it on again.
    bool switchedOff = false;
};

void PrintTo(const HostilePlugin &plugin, std::ostream *out)
{
    *out << plugin.name;
}

const HostilePlugin hostilePlugins[] = {
    {"EndlessLoop", "setTimeout(function () { for (;;) {} }, 0);\n", nullptr},
    // Every run stays under the watchdog's budget; together they take most of the window's time.
    {"BusyInterval", "setInterval(function () { var t = Date.now(); while (Date.now() - t < 1000) {} }, 4);\n", nullptr,
     true},
    // Each promise job queues the next: the engine would run them for ever once the call returned.
    {"EndlessPromiseChain", "setTimeout(function () { (function again() { return Promise.resolve().then(again); })(); }, 0);\n",
     nullptr},
    {"EndlessPromiseChainAtTheTopLevel", "(function again() { return Promise.resolve().then(again); })();\n", nullptr},
    {"RunawayAllocation",
     "setTimeout(function () { var kept = []; for (;;) kept.push(new Array(1 << 16).fill(kept.length)); }, 0);\n", nullptr},
    {"OneHugeAllocation",
     "setTimeout(function () {\n"
     "  try { new Uint8Array(2 ** 31 - 1).fill(1); } catch (e) { halvenor.storeSet(\"met\", String(e)); }\n"
     "}, 0);\n",
     "may not take more than 512 MB"},
    // No user action: a file outside the window's folders stays closed and unread.
    {"UndeclaredFileRead",
     "setTimeout(function () {\n"
     "  try { halvenor.openFile(\"SECRET\"); halvenor.storeSet(\"met\", halvenor.text()); }\n"
     "  catch (e) { halvenor.storeSet(\"met\", String(e)); }\n"
     "}, 0);\n",
     "must be called directly from a user action"},
};

class HostilePluginsEndToEndTest : public EndToEndFixture, public testing::WithParamInterface<HostilePlugin> {
protected:
    QString secret() const { return home() + QStringLiteral("/.ssh/id_rsa"); }

    void install(const HostilePlugin &plugin)
    {
        const QString folder = PluginDirectory::defaultDirectory() + QStringLiteral("/Hostile.halvenorplugin");
        writeTestFile(folder + QStringLiteral("/manifest.json"), R"({"id": "org.example.hostile", "name": "Hostile"})");
        writeTestFile(folder + QStringLiteral("/main.js"), QByteArray(plugin.script).replace("SECRET", secret().toUtf8()));
    }

    static QString storeFile()
    {
        return PluginStore::defaultDirectory() + u'/' + PluginStore::stem(QStringLiteral("org.example.hostile"))
               + QStringLiteral(".json");
    }
};

TEST_P(HostilePluginsEndToEndTest, EveryKeyReachesTheDocumentAndTheSaveLands)
{
    const HostilePlugin &plugin = GetParam();
    writeTestFile(secret(), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    install(plugin);
    const QString notes = writeFile(QStringLiteral("notes.txt"), "hello\n");
    launch(first, {QStringLiteral("notes.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt — Halvenor$"));
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));

    // Typed while the plug-in may hold the window: the keys wait for it, none is lost.
    typeInto(*window, {QStringLiteral("abc"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "abchello\n"; }, 60000))
        << contents(notes).toStdString() << first.readAllStandardError().toStdString();
    typeInto(*window, {QStringLiteral("d"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "abcdhello\n"; }, 60000)) << contents(notes).toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(display.waitForWindow(QStringLiteral("^notes\\.txt — Halvenor$"))) << "no other file came to the front";

    if (plugin.stored) {
        EXPECT_TRUE(waitUntil([&] { return contents(storeFile()).contains(plugin.stored); })) << contents(storeFile()).toStdString();
    }
    EXPECT_FALSE(contents(storeFile()).contains("PRIVATE KEY"));
    if (plugin.switchedOff) {
        const QRegularExpression off(QStringLiteral("\"%1\"[^\\]]*org\\.example\\.hostile").arg(PluginPreferences::switchedOffKey()));
        const QString settings = UserDefaults::standard().filePath();
        EXPECT_TRUE(waitUntil([&] { return off.match(QString::fromUtf8(contents(settings))).hasMatch(); }))
            << contents(settings).toStdString();
    }
    screenshot(*window, QStringLiteral("hostile-plugin-") + QString::fromLatin1(plugin.name));
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostilePluginsEndToEndTest, testing::ValuesIn(hostilePlugins),
                         [](const testing::TestParamInfo<HostilePlugin> &info) { return std::string(info.param.name); });

} // namespace
