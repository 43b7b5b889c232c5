/*
 * Installs, replaces and removes plugins in real temporary folders and checks what is left on
 * disk, in the preferences and in the secret store. A test lays out plugin folders with
 * addPlugin(), then calls manager(), which builds the PluginManager on first use and loads what it
 * finds. Installed plugins therefore have to be in place before that first call, whereas sources
 * can be written later. The fixture hands the manager its own secret store and a rename function
 * that counts calls, so tests can inspect credentials and break an install at a chosen step.
 */
#include "Core/Plugins/PluginManager.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Platform/FileOperations.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Capability = PluginPreferences::Capability;

// Installing into and removing from a real user folder, with a rename that can be made to fail
// at a chosen call.
class PluginInstallTest : public IsolatedTest {
protected:
    // The user folder is not created here: addPlugin() makes it when a test puts a plugin there,
    // and otherwise it appears while the manager is built.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        UserDefaults::resetForTesting();
        QDir().mkpath(sources());
        QDir().mkpath(builtIns());
    }

    void TearDown() override
    {
        // The manager goes first, because it was given a pointer to the defaults and a rename
        // function that refers to this fixture.
        plugins.reset();
        UserDefaults::resetForTesting();
        IsolatedTest::TearDown();
    }

    QString userDirectory() const { return pathFor(u"data/Halvenor/Plugins"_qs); }
    QString sources() const { return pathFor(u"sources"_qs); }
    QString builtIns() const { return pathFor(u"BuiltInPlugins"_qs); }

    // A failed ASSERT leaves only this helper, not the calling test, which carries on with the
    // file missing.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, so comparing with the expected script text also
    // catches a missing file.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // "<folder>.halvenorplugin" in `directory` with a manifest of that id and a script that
    // says which copy it is.
    static QString addPlugin(const QString &directory, const QString &folder, const QString &id, const QByteArray &copy = "1")
    {
        const QString path = directory + u'/' + folder + u".halvenorplugin"_qs;
        // Creates missing parents too, so the first plugin added to the user folder also creates
        // that folder.
        QDir().mkpath(path);
        // The folder name doubles as the display name, while the id is passed separately; tests
        // can thus pair one id with two folders, or one folder with two ids.
        writeFile(path + u"/manifest.json"_qs, QStringLiteral(R"({"id": "%1", "name": "%2"})").arg(id, folder).toUtf8());
        writeFile(path + u"/main.js"_qs, "// copy " + copy);
        return path;
    }

    // Built on first use so that a test can fill the folders beforehand. Later calls return the
    // same manager without reloading.
    PluginManager &manager()
    {
        if (!plugins) {
            PluginManager::Setup setup;
            setup.directory = userDirectory();
            setup.builtInDirectory = builtIns();
            setup.defaults = &PluginPreferences::defaultsForWindow(false);
            setup.secrets = secrets;
            setup.storeDirectory = pathFor(u"PluginData"_qs);
            setup.rename = [this](const QString &from, const QString &to) -> std::expected<void, FileOperationError> {
                // Calls are counted from 1, failed ones included. With failingRenames = {2} the
                // first rename really happens, the second returns EACCES without touching the
                // disk, and the third works again.
                ++renames;
                if (failingRenames.contains(renames))
                    return std::unexpected(FileOperationError::fromSystemError(EACCES));
                return FileOperations::rename(from, to);
            };
            plugins = std::make_unique<PluginManager>(setup);
            plugins->reload();
        }
        return *plugins;
    }

    // The user folder's hidden leftovers of an install.
    QStringList leftovers() const
    {
        // The names start with a dot, so without QDir::Hidden the list would be empty whatever was
        // left behind.
        return QDir(userDirectory()).entryList({u".install-*"_qs, u".backup-*"_qs}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    // Gives the plugin every capability and one stored credential, so that a later check can tell
    // whether its data was kept or forgotten. The manager shares `secrets`, so the token set here
    // is the one it sees.
    void grantEverything(const PluginBundle &bundle)
    {
        for (const Capability capability : PluginPreferences::capabilities)
            manager().preferences()->setAllows(capability, true, bundle);
        PluginSecret token;
        token.name = u"token"_qs;
        token.host = u"example.org"_qs;
        ASSERT_TRUE(secrets->set(u"secret"_qs, bundle.id(), token));
    }
    // One remaining consent is enough for true. A false result therefore proves that all are gone,
    // while true shows only that something survived.
    bool hasConsents(const QString &id)
    {
        for (const Capability capability : PluginPreferences::capabilities)
            if (manager().preferences()->consents(capability).contains(id))
                return true;
        return false;
    }
    // Entries are keyed by a pair whose first part is the plugin id.
    bool hasCredentials(const QString &id) const
    {
        for (auto entry = secrets->entries().cbegin(); entry != secrets->entries().cend(); ++entry)
            if (entry.key().first == id)
                return true;
        return false;
    }

    // Shared with the manager, so tests can look into it and make it fail while the manager is
    // using it.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<PluginManager> plugins;
    int renames = 0;
    // Numbers of the rename calls that should fail; the manager's rename function looks here at
    // each call, so it may be set after the manager is built.
    QList<int> failingRenames;
};

TEST_F(PluginInstallTest, aNewPluginIsCopiedUnderItsOwnNameAndLoaded)
{
    const QString source = addPlugin(sources(), u"Tool"_qs, u"org.example.tool"_qs);

    const auto installed = manager().install(source, false);

    ASSERT_TRUE(installed) << installed.error().description().toStdString();
    EXPECT_EQ(installed->path, userDirectory() + u"/Tool.halvenorplugin"_qs);
    EXPECT_FALSE(installed->isBuiltIn);
    // A runtime exists straight after install(), with no reload() by the caller.
    ASSERT_NE(manager().runtime(u"org.example.tool"_qs), nullptr);
    EXPECT_TRUE(QFileInfo::exists(source)) << "the source stays where it was";
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(PluginInstallTest, refusalsComeBeforeAnythingIsWritten)
{
    addPlugin(builtIns(), u"Core"_qs, u"org.example.core"_qs);
    addPlugin(userDirectory(), u"Tool"_qs, u"org.example.tool"_qs);
    const QString noExtension = sources() + u"/plain"_qs;
    QDir().mkpath(noExtension);
    // The manifest and script are valid, so only the folder's name can be the reason for the
    // refusal.
    writeFile(noExtension + u"/manifest.json"_qs, R"({"id": "org.example.plain", "name": "Plain"})");
    writeFile(noExtension + u"/main.js"_qs, "");
    const struct {
        QString source;
        QString message;
    } cases[] = {
        {addPlugin(sources(), u"Core"_qs, u"org.example.core"_qs),
         u"“org.example.core” is built into Halvenor; it can be switched off but not replaced or removed."_qs},
        {addPlugin(sources(), u"Renamed"_qs, u"org.example.tool"_qs), u"Another installed plugin already uses the id “org.example.tool”."_qs},
        {sources() + u"/Missing.halvenorplugin"_qs, u"“Missing.halvenorplugin” has no readable manifest.json."_qs},
        {noExtension, u"Choose a folder whose name ends in .halvenorplugin."_qs},
    };
    // Loads before the folder is listed, so that nothing created by loading can pass for a trace
    // of an install.
    manager();
    const QStringList before = QDir(userDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const auto &[source, message] : cases) {
        const auto installed = manager().install(source, false);
        ASSERT_FALSE(installed) << source.toStdString();
        EXPECT_EQ(installed.error().description(), message);
    }
    EXPECT_EQ(QDir(userDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // An unchanged listing could also result from moving things away and back; the count rules
    // that out.
    EXPECT_EQ(renames, 0);
}

TEST_F(PluginInstallTest, replacingTheSameIdKeepsItsFolderNameAndItsConsents)
{
    addPlugin(userDirectory(), u"Tool"_qs, u"org.example.tool"_qs, "old");
    grantEverything(*manager().installed().begin());
    // Same id, different folder name: the new copy must land in the existing "Tool.halvenorplugin"
    // and not in a second folder "Tool 2".
    const QString source = addPlugin(sources(), u"Tool 2"_qs, u"org.example.tool"_qs, "new");

    const auto installed = manager().install(source, true);

    ASSERT_TRUE(installed) << installed.error().description().toStdString();
    EXPECT_EQ(installed->path, userDirectory() + u"/Tool.halvenorplugin"_qs);
    EXPECT_EQ(readFile(installed->path + u"/main.js"_qs), "// copy new");
    // Consents and credentials belong to the id, which is unchanged, so the update must not cost
    // the user either of them.
    EXPECT_TRUE(hasConsents(u"org.example.tool"_qs));
    EXPECT_TRUE(hasCredentials(u"org.example.tool"_qs));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(PluginInstallTest, anotherIdDisplacedFromTheFolderIsForgotten)
{
    addPlugin(userDirectory(), u"Tool"_qs, u"org.example.old"_qs);
    // The old plugin is the only one installed, so begin() is sure to be it.
    grantEverything(*manager().installed().begin());
    const QString source = addPlugin(sources(), u"Tool"_qs, u"org.example.new"_qs);

    ASSERT_FALSE(manager().install(source, false)) << "the taken name is refused without the flag";
    const auto installed = manager().install(source, true);

    ASSERT_TRUE(installed) << installed.error().description().toStdString();
    // The folder name now belongs to another id. What was granted to the old one has to go, or a
    // plugin later installed under that id would inherit it.
    EXPECT_FALSE(hasConsents(u"org.example.old"_qs));
    EXPECT_FALSE(hasCredentials(u"org.example.old"_qs));
    EXPECT_NE(manager().runtime(u"org.example.new"_qs), nullptr);
}

TEST_F(PluginInstallTest, aBrokenFolderOfTheNameIsReplacedAndNothingForgotten)
{
    // An empty folder has no manifest, so it never becomes an installed plugin, and begin() below
    // is "Other". It still occupies the name, hence the replace flag.
    QDir().mkpath(userDirectory() + u"/Tool.halvenorplugin"_qs);
    addPlugin(userDirectory(), u"Other"_qs, u"org.example.other"_qs);
    grantEverything(*manager().installed().begin());

    const auto installed = manager().install(addPlugin(sources(), u"Tool"_qs, u"org.example.tool"_qs), true);

    ASSERT_TRUE(installed) << installed.error().description().toStdString();
    // The broken folder counted as a load failure until the good copy took its place.
    EXPECT_TRUE(manager().failures().isEmpty());
    EXPECT_TRUE(hasConsents(u"org.example.other"_qs));
}

TEST_F(PluginInstallTest, aFailedMoveIntoPlacePutsThePreviousCopyBack)
{
    addPlugin(userDirectory(), u"Tool"_qs, u"org.example.tool"_qs, "old");
    manager();
    // A replacement makes two renames: the first sets the old copy aside as the backup, the second
    // moves the new one into place. Failing the second forces a third, which brings the backup
    // back.
    failingRenames = {2};

    const auto installed = manager().install(addPlugin(sources(), u"Tool"_qs, u"org.example.tool"_qs, "new"), true);

    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().description().startsWith(u"Could not put “Tool.halvenorplugin” in place.\n"_qs))
        << installed.error().description().toStdString();
    EXPECT_EQ(readFile(userDirectory() + u"/Tool.halvenorplugin/main.js"_qs), "// copy old");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(PluginInstallTest, whenPuttingTheCopyBackFailsTooTheBackupIsKeptAndNamed)
{
    addPlugin(userDirectory(), u"Tool"_qs, u"org.example.tool"_qs, "old");
    manager();
    // With the third rename failing as well, the old copy cannot return to its place, and the
    // backup is the only copy of it left.
    failingRenames = {2, 3};

    const auto installed = manager().install(addPlugin(sources(), u"Tool"_qs, u"org.example.tool"_qs, "new"), true);

    ASSERT_FALSE(installed);
    const QStringList kept = QDir(userDirectory()).entryList({u".backup-*"_qs}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1);
    // Only the backup is worth keeping; the staged new copy is still cleaned up, since its source
    // is untouched.
    EXPECT_TRUE(QDir(userDirectory()).entryList({u".install-*"_qs}, QDir::Dirs | QDir::Hidden).isEmpty());
    const QString backup = userDirectory() + u'/' + kept.first();
    // The message has to give the full path, because the backup's name is hidden and random and
    // the user could hardly find it otherwise.
    EXPECT_TRUE(installed.error().description().endsWith(u"The previous copy is kept at "_qs + backup + u'.'))
        << installed.error().description().toStdString();
    EXPECT_EQ(readFile(backup + u"/main.js"_qs), "// copy old");
    EXPECT_TRUE(QRegularExpression(u"^\\.backup-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_qs).match(kept.first()).hasMatch());
}

TEST_F(PluginInstallTest, aCopyThatDoesNotReadBackIsRefusedAndTheFolderUntouched)
{
    // The script is a link that leaves the folder: it reads from the source, whose link points
    // inside it, but not from the copy, where the same relative link points elsewhere.
    const QString source = sources() + u"/Tool.halvenorplugin"_qs;
    QDir().mkpath(source + u"/lib"_qs);
    writeFile(source + u"/manifest.json"_qs, R"({"id": "org.example.tool", "name": "Tool", "main": "lib/main.js"})");
    writeFile(source + u"/real.js"_qs, "");
    // The target is a full path, so the link leads to the source's real.js wherever it is copied.
    // Seen from the copy, that file lies outside the plugin folder.
    ASSERT_EQ(::symlink(QFile::encodeName(source + u"/real.js"_qs).constData(),
                        QFile::encodeName(source + u"/lib/main.js"_qs).constData()),
              0);
    manager();
    // Shows that the source itself is readable, so the refusal below can only come from reading
    // the copy.
    ASSERT_TRUE(PluginBundle::read(source));

    const auto installed = manager().install(source, false);

    ASSERT_FALSE(installed);
    // The hidden staging folder is an internal detail and its name must not show up in the
    // message.
    EXPECT_FALSE(installed.error().description().contains(u".install-"_qs)) << installed.error().description().toStdString();
    EXPECT_TRUE(QDir(userDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(PluginInstallTest, aReadOnlyPluginFolderGivesTheSystemsReasonAndLeavesNothing)
{
    // The mode bits do not stop root, so the copy would succeed and the test would fail for the
    // wrong reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    manager();
    // 0500 allows listing and entering the folder but not creating anything in it. The mode is
    // restored before the first ASSERT, which would return early on failure and leave a folder
    // that cannot be cleaned up.
    ASSERT_EQ(::chmod(QFile::encodeName(userDirectory()).constData(), 0500), 0);

    const auto installed = manager().install(addPlugin(sources(), u"Tool"_qs, u"org.example.tool"_qs), false);

    ::chmod(QFile::encodeName(userDirectory()).constData(), 0700);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().description().startsWith(u"Could not copy “Tool.halvenorplugin”.\n"_qs))
        << installed.error().description().toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(PluginInstallTest, uninstallClearsEverythingKeptForThePlugin)
{
    const QString path = addPlugin(userDirectory(), u"Tool"_qs, u"org.example.tool"_qs);
    // Taken as a copy, since the list it comes from changes once the plugin is disabled and
    // removed.
    const PluginBundle bundle = *manager().installed().begin();
    grantEverything(bundle);
    // Disabling moves the plugin to disabled() without a reload. The uninstall then starts from
    // that list, which shows that a plugin need not be running to be removed.
    manager().preferences()->setEnabled(u"org.example.tool"_qs, false);
    ASSERT_EQ(manager().disabled().size(), 1);

    const auto removed = manager().uninstall(manager().disabled().first());

    ASSERT_TRUE(removed) << removed.error().description().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(manager().preferences()->disabledIDs().contains(u"org.example.tool"_qs));
    // Both id lists must forget the plugin, so that a later install of the same id starts as a new
    // one and not as disabled.
    EXPECT_FALSE(manager().preferences()->knownIDs().contains(u"org.example.tool"_qs));
    EXPECT_FALSE(hasConsents(u"org.example.tool"_qs));
    EXPECT_FALSE(hasCredentials(u"org.example.tool"_qs));
    EXPECT_TRUE(manager().installed().isEmpty());
}

TEST_F(PluginInstallTest, uninstallRefusesBuiltInsAndKeepsTheFolderWhenCredentialsStay)
{
    addPlugin(builtIns(), u"Core"_qs, u"org.example.core"_qs);
    const QString path = addPlugin(userDirectory(), u"Tool"_qs, u"org.example.tool"_qs);
    manager();
    // One local list, so that both iterators and end() belong to the same container. Searching by
    // isBuiltIn avoids relying on the order of the two plugins.
    QList<PluginBundle> installed = manager().installed();
    const auto builtIn = std::ranges::find_if(installed, [](const PluginBundle &bundle) { return bundle.isBuiltIn; });
    const auto user = std::ranges::find_if(installed, [](const PluginBundle &bundle) { return !bundle.isBuiltIn; });
    ASSERT_NE(builtIn, installed.end());
    ASSERT_NE(user, installed.end());

    const auto refused = manager().uninstall(*builtIn);
    // Set only after the built-in was refused, so that refusal owes nothing to the store. No
    // credential was ever saved for "Tool", yet a store that reports failure is enough to stop its
    // removal.
    secrets->setFailure(u"The keyring is locked."_qs);
    const auto failed = manager().uninstall(*user);

    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().loadError, PluginLoadError::builtIn(u"org.example.core"_qs));
    ASSERT_FALSE(failed);
    // The folder must outlast the failed clearing: with it gone, the plugin would no longer be
    // listed and its credentials could not be removed by uninstalling again.
    EXPECT_TRUE(QFileInfo::exists(path));
}

} // namespace
