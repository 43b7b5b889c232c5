// Plugins ▸ Manage Plugins… and Get Plugins… in the real program, tried as a new user would:
// the sheet from the keyboard, a plug-in switched off and on again, a plug-in's own request for
// its settings, and a key saved there, which lands in the session's keyring and nowhere else.
// The program runs inside a session bus of its own with its own GNOME Keyring.

#include "EndToEndFixture.h"

#include "Core/Plugins/PluginDirectory.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <csignal>

namespace {

const QString windowTitle = QStringLiteral("notes.txt — Halvenor");

class PluginManagerEndToEndTest : public EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (packages dbus-daemon, gnome-keyring, libsecret-tools)";
        const QString folder = PluginDirectory::defaultDirectory() + QStringLiteral("/Keys.halvenorplugin");
        QDir().mkpath(folder);
        writeTestFile(folder + QStringLiteral("/manifest.json"),
                      R"({"id": "org.example.keys", "name": "Keys", "version": "1.0", "description": "Reaches a.example with a key.",
                          "hosts": ["a.example"], "secrets": [{"name": "token", "label": "API token", "host": "a.example"}]})");
        writeTestFile(folder + QStringLiteral("/main.js"),
                      "halvenor.addCommand(\"settings\", \"Open Keys Settings\", function () {\n"
                      "  halvenor.openPluginSettings();\n"
                      "});\n");
    }
    void TearDown() override
    {
        // The program is the session's child: it goes first, and the session with it.
        if (const qint64 program = contents(pathFor(QStringLiteral("program.pid"))).trimmed().toLongLong(); program > 0)
            ::kill(pid_t(program), SIGKILL);
        EndToEndFixture::TearDown();
    }

    // The program with notes.txt, inside `dbus-run-session` with an unlocked keyring of its own.
    std::optional<QString> launchInKeyringSession()
    {
        writeFile(QStringLiteral("notes.txt"), "\n");
        const QString script = pathFor(QStringLiteral("keyring-session.sh"));
        writeTestFile(script, "printf '%s' halvenor-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null"
                              " || exit 90\n"
                              "printf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$HALVENOR_TEST_ROOT/bus\"\n"
                              "echo $$ > \"$HALVENOR_TEST_ROOT/program.pid\"\n"
                              "exec \"$HALVENOR_TEST_PROGRAM\" notes.txt\n");
        QProcessEnvironment environment = display.environment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("HALVENOR_TEST_ROOT"), pathFor(QString()));
        environment.insert(QStringLiteral("HALVENOR_TEST_PROGRAM"), QString::fromLocal8Bit(HALVENOR_BINARY));
        first.setProcessEnvironment(environment);
        first.setWorkingDirectory(work());
        first.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), QStringLiteral("/bin/sh"), script});
        if (!first.waitForStarted(10000))
            return std::nullopt;
        const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt — Halvenor$"));
        if (window && waitUntilPainted(*window))
            return window;
        ADD_FAILURE() << shownTitles() << first.readAllStandardError().toStdString();
        return std::nullopt;
    }

    // What `secret-tool lookup` prints in the program's session.
    QString keyringLookup(const QString &service, const QString &account)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(contents(pathFor(QStringLiteral("bus")))));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"), account});
        EXPECT_TRUE(tool.waitForFinished(30000));
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    qsizetype sheetsShown() const
    {
        qsizetype titled = 0;
        for (const QString &window : visibleWindows())
            titled += display.windowName(window) == windowTitle ? 1 : 0;
        return titled - 1;
    }

    // Alt+P and a letter of the Plugins menu, until a sheet stands over the window.
    void chooseFromPluginsMenu(const QString &window, const QString &letter)
    {
        const qsizetype before = visibleWindows().size();
        typeInto(window, {QStringLiteral("alt+p")});
        ASSERT_TRUE(waitForMoreWindowsThan(before)) << "the menu opens";
        press({letter});
        ASSERT_TRUE(waitUntil([&] { return sheetsShown() == 1; })) << shownTitles();
        QThread::msleep(400);
    }

    // The sheet standing over `window`.
    std::optional<QString> sheet(const QString &window) const
    {
        for (const QString &shown : visibleWindows())
            if (shown != window && display.windowName(shown) == windowTitle)
                return shown;
        return std::nullopt;
    }

    // Return, with the keyboard on the sheet: without a window manager nothing gives it back
    // to the sheet once the X server has moved it.
    void closeSheet(const QString &window)
    {
        const std::optional<QString> shown = sheet(window);
        ASSERT_TRUE(shown) << shownTitles();
        typeInto(*shown, {});
        press({QStringLiteral("Return")});
        ASSERT_TRUE(waitUntil([&] { return sheetsShown() == 0; })) << "Done is the default: " << shownTitles();
    }

    QByteArray settings() const
    {
        return contents(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/halvenor/com.halvenor.editor.json"));
    }
    // One setting of the program's as it wrote it, in JSON.
    QByteArray setting(const QString &key) const
    {
        const QJsonValue value = QJsonDocument::fromJson(settings()).object().value(key);
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    }
    bool isSwitchedOff() const { return setting(QStringLiteral("disabledPluginIDs")).contains("org.example.keys"); }

    // The built-in plug-ins come first in the menu, where only JSON has commands (the others'
    // items are greyed out and passed over); the sheet lists by name, JSON's switch before Keys'.
    bool pluginSubmenuOpens(const QString &window, qsizetype alone)
    {
        typeInto(window, {QStringLiteral("alt+p")});
        if (!waitForMoreWindowsThan(alone))
            return false;
        press({QStringLiteral("Down"), QStringLiteral("Right")});
        return waitForMoreWindowsThan(alone + 1);
    }
    void tabToTheKeysSwitch() { press({QStringLiteral("Tab")}); }
};

TEST_F(PluginManagerEndToEndTest, APluginIsSwitchedOffAndOnAndItsKeyGoesToTheKeyring)
{
    const std::optional<QString> window = launchInKeyringSession();
    ASSERT_TRUE(window);
    const qsizetype alone = visibleWindows().size();

    // Alt+P, M: the sheet, its first switch under the keyboard; past JSON's, Space switches Keys
    // off.
    chooseFromPluginsMenu(*window, QStringLiteral("m"));
    screenshot(QStringLiteral("plugin-manager-light"));
    tabToTheKeysSwitch();
    press({QStringLiteral("space")});
    ASSERT_TRUE(waitUntil([&] { return isSwitchedOff(); })) << settings().toStdString();
    QThread::msleep(300);
    screenshot(QStringLiteral("plugin-manager-switched-off"));
    closeSheet(*window);
    typeInto(*window, {QStringLiteral("alt+p")});
    ASSERT_TRUE(waitForMoreWindowsThan(alone));
    QThread::msleep(300);
    screenshot(QStringLiteral("plugin-manager-menu-without-keys"));
    press({QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == alone; }));

    // On again: its submenu is back.
    chooseFromPluginsMenu(*window, QStringLiteral("m"));
    tabToTheKeysSwitch();
    press({QStringLiteral("space")});
    ASSERT_TRUE(waitUntil([&] { return !isSwitchedOff(); })) << settings().toStdString();
    closeSheet(*window);
    ASSERT_TRUE(pluginSubmenuOpens(*window, alone)) << shownTitles();
    screenshot(QStringLiteral("plugin-manager-menu-with-keys"));

    // The plug-in's own command opens the sheet on it, at its permissions.
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return sheetsShown() == 1; })) << shownTitles();
    QThread::msleep(400);
    screenshot(QStringLiteral("plugin-manager-settings-light"));
    press({QStringLiteral("space"), QStringLiteral("Tab")});
    ASSERT_TRUE(display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral(" k1 ")}));
    press({QStringLiteral("Return"), QStringLiteral("Tab"), QStringLiteral("space")});
    EXPECT_TRUE(waitUntil([&] { return keyringLookup(u"com.halvenor.plugin-secret:org.example.keys"_qs, u"token"_qs) == u"k1"_qs; }))
        << keyringLookup(u"com.halvenor.plugin-secret:org.example.keys"_qs, u"token"_qs).toStdString();
    EXPECT_TRUE(waitUntil([&] { return setting(QStringLiteral("networkConsentByPluginID")).contains("org.example.keys"); }))
        << settings().toStdString();
    EXPECT_FALSE(settings().contains("k1"));
    QThread::msleep(300);
    screenshot(QStringLiteral("plugin-manager-key-stored-light"));
    // Return in the key field neither saves nor ends the sheet; from the next button it is Done.
    press({QStringLiteral("Tab")});
    closeSheet(*window);

    chooseFromPluginsMenu(*window, QStringLiteral("g"));
    QThread::msleep(600);
    screenshot(QStringLiteral("plugin-catalog-light"));
    closeSheet(*window);
}

TEST_F(PluginManagerEndToEndTest, BothSheetsInTheDarkAppearance)
{
    UserDefaults::standard().setString(QStringLiteral("dark"), QStringLiteral("appearance"));
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    const std::optional<QString> window = launchInKeyringSession();
    ASSERT_TRUE(window);
    chooseFromPluginsMenu(*window, QStringLiteral("m"));
    screenshot(QStringLiteral("plugin-manager-dark"));
    press({QStringLiteral("Tab"), QStringLiteral("shift+Tab")});
    QThread::msleep(400);
    screenshot(QStringLiteral("plugin-manager-selected-dark"));
    closeSheet(*window);
    chooseFromPluginsMenu(*window, QStringLiteral("g"));
    QThread::msleep(600);
    screenshot(QStringLiteral("plugin-catalog-dark"));
    closeSheet(*window);
}

} // namespace
