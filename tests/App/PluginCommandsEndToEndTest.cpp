// A plug-in that runs commands, in the real program, as a new user would try it once they have
// switched running commands on for it: its command under Plugins types a line into a terminal
// named after it, and a tool it runs out of sight gives it the output, leaving nothing behind.

#include "EndToEndFixture.h"

#include "ChildProcesses.h"
#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginDirectory.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/PluginStore.h"
#include "Platform/UserDefaults.h"

#include <QRegularExpression>

namespace {

class PluginCommandsEndToEndTest : public EndToEndFixture {
protected:
    // The plug-in in the user's plug-in folder, with both of its consents stored as Manage
    // Plugins stores them.
    void installRunner()
    {
        const QString folder = PluginDirectory::defaultDirectory() + QStringLiteral("/Runner.halvenorplugin");
        writeTestFile(folder + QStringLiteral("/manifest.json"),
                      R"({"id": "org.example.runner", "name": "Runner", "terminal": "run", "commands": "query"})");
        writeTestFile(folder + QStringLiteral("/main.js"),
                      "halvenor.addCommand(\"run\", \"Run Both\", function () {\n"
                      "  halvenor.runInTerminal({ commands: [\"echo a >> typed.txt\", \"echo b >> typed.txt\"], folder: \"~\" });\n"
                      "  halvenor.runQuery({ command: \"sh\", arguments: [\"-c\", \"sleep 100 & echo \\\"queried $1 $!\\\"\", \"sh\", \"a b\"],"
                      " folder: \"~\" })\n"
                      "    .then(function (r) { halvenor.storeSet(\"answer\", r.status + \" \" + r.stdout); });\n"
                      "});\n");
        const auto bundle = PluginBundle::read(folder);
        ASSERT_TRUE(bundle.has_value());
        MemorySecretStore secrets;
        PluginPreferences preferences(UserDefaults::standard(), PluginDirectory::defaultDirectory(), secrets);
        preferences.setAllows(PluginPreferences::Capability::terminalRun, true, *bundle);
        preferences.setAllows(PluginPreferences::Capability::commandQuery, true, *bundle);
        ASSERT_TRUE(UserDefaults::standard().synchronize());
    }

    static QString storeFile()
    {
        return PluginStore::defaultDirectory() + u'/' + PluginStore::stem(QStringLiteral("org.example.runner")) + QStringLiteral(".json");
    }
};

TEST_F(PluginCommandsEndToEndTest, ThePluginsCommandTypesIntoItsTerminalAndReadsAQuery)
{
    installRunner();
    writeFile(QStringLiteral("notes.txt"), "\n");
    launch(first, {QStringLiteral("notes.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt — Halvenor$"));
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    const qsizetype alone = visibleWindows().size();

    // Plugins ▸ Runner ▸ Run Both. The built-ins come first, and of them only JSON has commands.
    typeInto(*window, {QStringLiteral("alt+p")});
    ASSERT_TRUE(waitForMoreWindowsThan(alone));
    press({QStringLiteral("Down"), QStringLiteral("Right")});
    ASSERT_TRUE(waitForMoreWindowsThan(alone + 1)) << "the plug-in's submenu opens";
    screenshot(QStringLiteral("plugin-commands-menu"));
    press({QStringLiteral("Return")});

    const QString typed = home() + QStringLiteral("/typed.txt");
    EXPECT_TRUE(waitUntil([&] { return contents(typed) == "a\nb\n"; }))
        << contents(typed).toStdString() << first.readAllStandardError().toStdString();
    // The store holds {"answer": "0 queried a b <the background sleep's pid>\n"}.
    const QRegularExpression answer(QStringLiteral("\"0 queried a b (\\d+)\\\\n\""));
    EXPECT_TRUE(waitUntil([&] { return answer.match(QString::fromUtf8(contents(storeFile()))).hasMatch(); }))
        << contents(storeFile()).toStdString();
    const qint64 background = answer.match(QString::fromUtf8(contents(storeFile()))).captured(1).toLongLong();
    screenshot(*window, QStringLiteral("plugin-commands-terminal"));

    // The query's tool and what it started are gone: the terminal's shell is the program's only
    // child, and the sleep the tool left in the background has ended too.
    const auto others = [&] {
        QList<QByteArray> names;
        for (const ChildProcesses::ProcessInfo &child : ChildProcesses::childrenOf(first.processId()))
            if (!ChildProcesses::hasEnded(child.pid))
                names << child.argv0;
        return names;
    };
    EXPECT_TRUE(waitUntil([&] { return others().size() == 1; })) << QByteArrayList(others()).join(", ").toStdString();
    ASSERT_GT(background, 1);
    EXPECT_TRUE(waitUntil([&] { return ChildProcesses::hasEnded(background); })) << "what the tool left running was ended";
}

} // namespace
