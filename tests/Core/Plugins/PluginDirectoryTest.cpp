/*
 * Builds plugin folders on disk and checks which ones load and what is said about the rest.
 * PluginBundle::read() judges a single folder by its manifest, API version and main script, and
 * returns a bundle or an error with a description. PluginDirectory::bundles() applies this to a
 * whole directory, sorts the result and refuses repeated ids, returning loaded bundles and
 * failures side by side. Folders, links and even a FIFO are real, because much of what is checked
 * depends on the file system.
 */
#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginDirectory.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class PluginDirectoryTest : public IsolatedTest {
protected:
    QString plugins() const { return pathFor(u"plugins"_qs); }

    // A plug-in folder `name` in `plugins()` with this manifest and a "main.js".
    QString addPlugin(const QString &name, const QByteArray &manifest) const
    {
        const QString folder = plugins() + QLatin1Char('/') + name;
        writeTestFile(folder + u"/manifest.json"_qs, manifest);
        writeTestFile(folder + u"/main.js"_qs, "halvenor.log('hi');\n");
        return folder;
    }
    QString addPluginWithID(const QString &name, const QString &id) const
    {
        // The single arg() call fills both places, so the id also serves as the plugin's name.
        return addPlugin(name, u"{\"id\": \"%1\", \"name\": \"%1\"}"_qs.arg(id).toUtf8());
    }

    // Reduces bundles to their folder names and keeps their order, so a comparison also checks the
    // sorting.
    static QStringList namesOf(const QList<PluginBundle> &bundles)
    {
        QStringList names;
        for (const PluginBundle &bundle : bundles)
            names << bundle.path.mid(bundle.path.lastIndexOf(QLatin1Char('/')) + 1);
        return names;
    }
};

TEST_F(PluginDirectoryTest, listsPluginFoldersInCodePointOrderAndTheFirstKeepsAnId)
{
    // Created before the "a" folder with the same id, so the winner is decided by sorted name and
    // not by creation order.
    addPluginWithID(u"b.halvenorplugin"_qs, u"same"_qs);
    addPluginWithID(u"a.halvenorplugin"_qs, u"same"_qs);
    addPluginWithID(u"B.halvenorplugin"_qs, u"upper"_qs);
    // In UTF-16 this name starts with the surrogate D83D, which is below FF21, so comparing code
    // units would put it before the wide letter. By code point, 1F600 comes after FF21.
    addPluginWithID(u"\U0001F600.halvenorplugin"_qs, u"astral"_qs);
    addPluginWithID(u"\uFF21.halvenorplugin"_qs, u"wide"_qs);
    // This folder and the next three must be passed over: a leading dot, a suffix in capitals, no
    // suffix, and a suffix with nothing before it.
    addPluginWithID(u".hidden.halvenorplugin"_qs, u"hidden"_qs);
    addPluginWithID(u"caps.HALVENORPLUGIN"_qs, u"caps"_qs);
    addPluginWithID(u"other"_qs, u"other"_qs);
    addPluginWithID(u".halvenorplugin"_qs, u"bare"_qs);

    const PluginDirectory::Listing listing = PluginDirectory::bundles(plugins());
    EXPECT_EQ(namesOf(listing.loaded),
              QStringList({u"B.halvenorplugin"_qs, u"a.halvenorplugin"_qs, u"\uFF21.halvenorplugin"_qs, u"\U0001F600.halvenorplugin"_qs}));
    // A single failure means the folders passed over are not reported as errors either; just the
    // second user of the id is.
    ASSERT_EQ(listing.failures.size(), 1);
    EXPECT_EQ(listing.failures[0].first, plugins() + u"/b.halvenorplugin"_qs);
    EXPECT_EQ(listing.failures[0].second.description(), u"Another installed plugin already uses the id “same”."_qs);
}

// A missing directory is an ordinary state, such as before a first plugin is installed, so it
// produces no failure entry.
TEST_F(PluginDirectoryTest, aDirectoryThatCannotBeListedListsAsEmpty)
{
    const PluginDirectory::Listing listing = PluginDirectory::bundles(pathFor(u"missing"_qs));
    EXPECT_TRUE(listing.loaded.isEmpty());
    EXPECT_TRUE(listing.failures.isEmpty());
}

TEST_F(PluginDirectoryTest, badFoldersFailOneByOneWithTheirReason)
{
    const QString fifo = plugins() + u"/fifo.halvenorplugin"_qs;
    QDir().mkpath(fifo);
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
    // guard against it would hang the whole listing here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo + u"/manifest.json"_qs).constData(), 0600), 0);
    QDir().mkpath(plugins() + u"/folder.halvenorplugin/manifest.json"_qs);
    // One byte over the limit. The expected message is the one for an unreadable file, not for bad
    // JSON, so size is judged before the content is parsed.
    const QString huge = addPlugin(u"huge.halvenorplugin"_qs, QByteArray(PluginBundle::largestManifest + 1, ' '));
    addPlugin(u"truncated.halvenorplugin"_qs, QByteArray(R"({"id": "t", "name": )"));
    // A valid folder among the broken ones shows that a failure does not stop the listing.
    addPluginWithID(u"good.halvenorplugin"_qs, u"good"_qs);

    const PluginDirectory::Listing listing = PluginDirectory::bundles(plugins());
    EXPECT_EQ(namesOf(listing.loaded), QStringList({u"good.halvenorplugin"_qs}));
    QStringList descriptions;
    for (const auto &[path, error] : listing.failures)
        descriptions << error.description();
    // Stops the test before the indexing below if an entry is missing. Failures come in name
    // order: fifo, folder, huge, truncated.
    ASSERT_EQ(descriptions.size(), 4);
    EXPECT_EQ(descriptions[0], u"“fifo.halvenorplugin” has no readable manifest.json."_qs);
    EXPECT_EQ(descriptions[1], u"“folder.halvenorplugin” has no readable manifest.json."_qs);
    EXPECT_EQ(descriptions[2], u"“huge.halvenorplugin” has no readable manifest.json."_qs);
    // Compares just the beginning, since the parser's own detail follows it.
    EXPECT_TRUE(descriptions[3].startsWith(u"“truncated.halvenorplugin” has a manifest.json that could not be read: it is not valid JSON"_qs))
        << qPrintable(descriptions[3]);
}

TEST_F(PluginDirectoryTest, theApiVersionMayNotPassTheHosts)
{
    // The host's version is 12, and equal is accepted. The negative number passes too, because the
    // check is an upper bound only. Both folders use the id "a", which read() allows since
    // repeated ids are a matter for the listing.
    EXPECT_TRUE(PluginBundle::read(addPlugin(u"twelve.halvenorplugin"_qs, QByteArray(R"({"id": "a", "name": "a", "apiVersion": 12})"))));
    EXPECT_TRUE(PluginBundle::read(addPlugin(u"minus.halvenorplugin"_qs, QByteArray(R"({"id": "a", "name": "a", "apiVersion": -3})"))));
    const auto thirteen = PluginBundle::read(addPlugin(u"thirteen.halvenorplugin"_qs, QByteArray(R"({"id": "a", "name": "a", "apiVersion": 13})")));
    ASSERT_FALSE(thirteen);
    EXPECT_EQ(thirteen.error().description(), u"This plugin needs plugin API 13; this version of Halvenor speaks 12."_qs);
}

TEST_F(PluginDirectoryTest, theMainScriptMustBeASafePathToAFileInside)
{
    // Covers an absolute path, an empty component, a trailing slash, single and double dots, a
    // backslash and an empty name. The four backslashes become two in the JSON text and one in the
    // parsed value.
    const char *unsafe[] = {"/abs.js", "lib//main.js", "lib/", "./main.js", "../main.js", "lib\\\\main.js", ""};
    for (const char *main : unsafe) {
        // The same folder is rewritten on each pass, so just the manifest's main entry changes.
        const QString folder = addPlugin(u"unsafe.halvenorplugin"_qs, QByteArray(R"({"id": "a", "name": "a", "main": ")") + main + "\"}");
        const auto bundle = PluginBundle::read(folder);
        ASSERT_FALSE(bundle) << main;
        EXPECT_EQ(bundle.error().description(),
                  u"“unsafe.halvenorplugin” has a manifest.json that could not be read: the main script must be a safe path inside the plugin folder"_qs)
            << main;
    }

    const QString folder = addPlugin(u"nested.halvenorplugin"_qs, QByteArray(R"({"id": "a", "name": "a", "main": "lib/main.js"})"));
    // The path itself is acceptable from here on, and what lies at it varies. The sentence gives
    // the last component only, so lib/main.js appears as main.js, and it stays the same for each
    // of the reasons below.
    const QString missing = u"The script “main.js” named by manifest.json is missing."_qs;
    EXPECT_EQ(PluginBundle::read(folder).error().description(), missing);
    QDir().mkpath(folder + u"/lib/main.js"_qs);
    EXPECT_EQ(PluginBundle::read(folder).error().description(), missing) << "a folder named like the script";
    // Clears the folder that occupies the script's path, so a link can be made there.
    QDir(folder + u"/lib"_qs).removeRecursively();
    writeTestFile(pathFor(u"outside.js"_qs), "1;\n");
    QDir().mkpath(folder + u"/lib"_qs);
    // The path looks as if it stays inside, so this is caught only by following the link to its
    // target.
    ASSERT_TRUE(QFile::link(pathFor(u"outside.js"_qs), folder + u"/lib/main.js"_qs));
    EXPECT_EQ(PluginBundle::read(folder).error().description(), missing) << "a link out of the folder";
    QFile::remove(folder + u"/lib/main.js"_qs);
    writeTestFile(folder + u"/lib/real.js"_qs, "1;\n");
    // The relative target is resolved from the link's own folder and leads to lib/real.js. The
    // previous link had to be removed first, because QFile::link does not replace an existing
    // file.
    ASSERT_TRUE(QFile::link(u"real.js"_qs, folder + u"/lib/main.js"_qs));
    EXPECT_TRUE(PluginBundle::read(folder)) << "a link that stays inside";
    // Removes the link itself; writing through it would change real.js instead of creating a
    // separate main.js.
    QFile::remove(folder + u"/lib/main.js"_qs);
    // C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one.
    writeTestFile(folder + u"/lib/main.js"_qs, "'\xC3\x28';\n");
    EXPECT_EQ(PluginBundle::read(folder).error().description(), missing) << "a script that is not UTF-8";
}

TEST_F(PluginDirectoryTest, aPluginFolderReachedThroughALinkIsReadInPlace)
{
    const QString folder = addPluginWithID(u"real.halvenorplugin"_qs, u"linked"_qs);
    ASSERT_TRUE(QFile::link(folder, pathFor(u"link.halvenorplugin"_qs)));
    const auto bundle = PluginBundle::read(pathFor(u"link.halvenorplugin"_qs));
    ASSERT_TRUE(bundle);
    // The path stays as the caller gave it and is not replaced by the link's target, although
    // main.js really lies under that target.
    EXPECT_EQ(bundle->path, pathFor(u"link.halvenorplugin"_qs));
    EXPECT_FALSE(bundle->isBuiltIn);
}

TEST_F(PluginDirectoryTest, theUserDirectoryIsPluginsInTheApplicationSupportFolder)
{
    EXPECT_EQ(PluginDirectory::defaultDirectory(), home() + u"/.local/share/Halvenor/Plugins"_qs);
    // Asking for the path must not create the folder.
    EXPECT_FALSE(QFileInfo::exists(PluginDirectory::defaultDirectory()));
}

} // namespace
