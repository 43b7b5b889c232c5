/*
 * Installs plugins from a catalogue into a real window, over TLS from a server inside the test. An
 * entry is built together with its package, so size and digest fit the bytes that are served. The
 * window then either gets the decoded entry or looks up a recommendation in the catalogue it
 * fetches. Downloads go through a redirect from the release address to the package, and the
 * outcome arrives later through a callback that the tests wait for.
 */
#include "WorkspaceFilesFixture.h"

#include "../Plugins/LocalTlsServer.h"
#include "../Plugins/TestCertificates.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginDirectory.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/RecommendedPlugin.h"
#include "Core/Plugins/Sha256Stream.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Platform/AppPaths.h"
#include "support/EventWaits.h"
#include "support/PluginPackages.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Installed = std::expected<PluginBundle, PluginInstallError>;

// Created on first use and then shared by the tests of this process; the server's certificate and
// the site's extra authority have to come from the same one.
const TestCertificates::Authority &installAuthority()
{
    static const TestCertificates::Authority authority = TestCertificates::makeAuthority();
    return authority;
}

// Installing the catalogue's entries into a window, from this test's server on 127.0.0.1: the
// catalogue and release paths on "localhost", the packages on "127.0.0.1".
class WorkspaceCatalogInstallTest : public WorkspaceFilesTest {
protected:
    void SetUp() override
    {
        // The store in memory is in place before the base sets up and is removed only after the
        // base has torn down, so it covers the whole life of the base's fixture.
        WindowPlugins::setSharedSecrets(std::make_shared<MemorySecretStore>());
        WorkspaceFilesTest::SetUp();
        PluginCatalogSite site;
        site.catalogHost = u"localhost"_qs;
        site.downloadHost = u"127.0.0.1"_qs;
        site.port = server.port();
        site.extraAuthorities = {installAuthority().certificate};
        // The site is static, so it would stay in force for later tests if the tear-down did not
        // reset it.
        WindowPlugins::setCatalogSite(site);
    }
    void TearDown() override
    {
        WindowPlugins::setCatalogSite(std::nullopt);
        WorkspaceFilesTest::TearDown();
        WindowPlugins::setSharedSecrets(nullptr);
    }

    QString release(const QString &path) const
    {
        return u"https://localhost:%1%2"_qs.arg(server.port()).arg(path);
    }

    // The catalogue entry of "tool" 1.0.0, whose package says it is `manifestVersion`.
    QJsonObject entry(const QString &manifestVersion, qint64 apiVersion = 12)
    {
        package = PluginPackages::write(
            pathFor(u"served.halvenorplugin.zip"_qs),
            PluginPackages::plugin("Tool.halvenorplugin",
                                   QStringLiteral(R"({"id": "org.example.tool", "name": "Tool", "version": "%1"})")
                                       .arg(manifestVersion)
                                       .toUtf8()));
        QFile file(package);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Size and digest are both taken from these bytes, so an entry made here agrees with its
        // package on both.
        packageBytes = file.readAll();
        Sha256Stream digest;
        digest.add(packageBytes);
        const QJsonObject releaseObject{
            {u"version"_qs, u"1.0.0"_qs},
            {u"apiVersion"_qs, apiVersion},
            {u"minimumAppVersion"_qs, u"2.0"_qs},
            {u"sizeBytes"_qs, packageBytes.size()},
            {u"sha256"_qs, digest.finish().value_or(QString())},
            {u"publishedAt"_qs, u"2026-11-30T10:00:00Z"_qs},
            {u"downloadURL"_qs, release(u"/download/plugins/tool/1.0.0"_qs)},
            {u"capabilities"_qs, QJsonObject{{u"gitWrite"_qs, false}, {u"networkHosts"_qs, QJsonArray()}, {u"secretNames"_qs, QJsonArray()}}}};
        return {{u"id"_qs, u"tool"_qs},
                {u"identifier"_qs, u"org.example.tool"_qs},
                {u"slug"_qs, u"tool"_qs},
                {u"title"_qs, u"Tool"_qs},
                {u"shortDescription"_qs, u"Does things."_qs},
                {u"publisher"_qs, QJsonObject{{u"slug"_qs, u"example"_qs}, {u"title"_qs, u"Example"_qs}, {u"verified"_qs, true}}},
                {u"currentVersion"_qs, u"1.0.0"_qs},
                {u"versions"_qs, QJsonArray{releaseObject}}};
    }

    void serveCatalogOf(const QJsonObject &item)
    {
        const QByteArray catalog = QJsonDocument(QJsonObject{{u"schemaVersion"_qs, 1},
                                                             {u"generatedAt"_qs, u"2026-12-01T00:00:00Z"_qs},
                                                             {u"plugins"_qs, QJsonArray{item}}})
                                       .toJson();
        catalogBytes = catalog;
    }

    // Passes the entry through the real decoder, with the catalogue's host, so tests install what
    // a window would get from a fetched catalogue.
    PluginCatalogItem decoded(const QJsonObject &item)
    {
        serveCatalogOf(item);
        const auto catalog = PluginCatalog::decode(catalogBytes, u"localhost"_qs);
        EXPECT_TRUE(catalog) << catalog.error().description().toStdString();
        return catalog->plugins.value(0);
    }

    // Takes either a catalogue item or a recommendation, and turns the callback into a return
    // value by running the event loop until the answer is there or the deadline has passed.
    template<typename Source>
    Installed installed(const Source &source)
    {
        std::optional<Installed> outcome;
        workspace->install(source, [&outcome](const Installed &result) { outcome = result; });
        // The callback must not run inside the call, even for a refusal that needs no request.
        EXPECT_FALSE(outcome) << "told after the call returned";
        if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, EventWaits::deadlineMs))
            return std::unexpected(PluginInstallError::saying(u"(no answer)"_qs));
        return *outcome;
    }

    // Working folders of downloads and unpacking in the temporary folder, which should be gone
    // after success and failure alike.
    static QStringList leftovers()
    {
        return QDir(AppPaths::temporary()).entryList({u"HalvenorPlugin-*"_qs, u"HalvenorDownload-*"_qs}, QDir::Dirs);
    }

    QString package;
    QByteArray packageBytes;
    QByteArray catalogBytes;
    // Declared after the bytes its handler reads, so it is destroyed before them. The certificate
    // covers both host names, because one server plays the catalogue's host and the download host.
    LocalTlsServer server{installAuthority().issue({u"DNS:localhost"_qs, u"IP:127.0.0.1"_qs}),
                          [this](const LocalTlsServer::Request &request) -> std::optional<QByteArray> {
                              if (request.path == "/plugins/catalog.json")
                                  return LocalTlsServer::response(200, {}, catalogBytes);
                              if (request.path == "/files/tool.zip")
                                  return LocalTlsServer::response(200, {}, packageBytes);
                              // Any other path is answered with a redirect to the package under
                              // the second host name, so following a release address means
                              // changing hosts.
                              const QByteArray to = u"https://127.0.0.1:%1/files/tool.zip"_qs.arg(server.port()).toUtf8();
                              return LocalTlsServer::response(302, {{"Location", to}}, {});
                          }};
};

TEST_F(WorkspaceCatalogInstallTest, aReviewedReleaseIsDownloadedCheckedAndInstalled)
{
    const auto bundle = installed(decoded(entry(u"1.0.0"_qs)));

    ASSERT_TRUE(bundle) << bundle.error().description().toStdString();
    EXPECT_EQ(bundle->path, PluginDirectory::defaultDirectory() + u"/Tool.halvenorplugin"_qs);
    // Installing also loads the plugin into the open window, without a restart.
    EXPECT_NE(workspace->plugins().runtime(u"org.example.tool"_qs), nullptr);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(WorkspaceCatalogInstallTest, aReleaseForANewerApiIsRefusedBeforeAnyRequest)
{
    // API version 13 is one above the 12 that the other entries use and that installs. The message
    // takes its “2.0” from the entry's minimum app version.
    const auto bundle = installed(decoded(entry(u"1.0.0"_qs, 13)));

    ASSERT_FALSE(bundle);
    EXPECT_EQ(bundle.error().description(), u"This plugin needs Halvenor 2.0 or later."_qs);
    // The entry alone settles the refusal, so not even the release address is asked for.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(WorkspaceCatalogInstallTest, aPackageOfAnotherVersionIsRefusedAndNothingInstalled)
{
    // Size and digest match the served bytes; only the manifest's 1.0.1 differs from the entry's
    // 1.0.0. That mismatch is reported with the same message as a wrong checksum.
    const auto bundle = installed(decoded(entry(u"1.0.1"_qs)));

    ASSERT_FALSE(bundle);
    EXPECT_EQ(bundle.error().description(), u"The downloaded plugin does not match the reviewed SHA-256 checksum."_qs);
    EXPECT_FALSE(QFileInfo::exists(PluginDirectory::defaultDirectory() + u"/Tool.halvenorplugin"_qs));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(WorkspaceCatalogInstallTest, aRecommendationIsFoundByItsIdentifierOrNamedWhenMissing)
{
    // The catalogue is only served here, not decoded by the test, so the window has to fetch it to
    // find the recommendation.
    serveCatalogOf(entry(u"1.0.0"_qs));
    RecommendedPlugin missing;
    missing.identifier = u"org.example.absent"_qs;
    missing.name = u"Absent"_qs;
    // The copy keeps the name “Absent” and changes only the identifier, so finding it shows that
    // the identifier decides; the name is used just for the message.
    RecommendedPlugin listed = missing;
    listed.identifier = u"org.example.tool"_qs;

    const auto refused = installed(missing);
    const auto bundle = installed(listed);

    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), u"“Absent” is not in the plugin catalog at the moment."_qs);
    ASSERT_TRUE(bundle) << bundle.error().description().toStdString();
    EXPECT_EQ(bundle->id(), u"org.example.tool"_qs);
}

} // namespace
