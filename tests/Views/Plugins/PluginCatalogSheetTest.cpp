/*
 * Drives the catalogue sheet against a TLS server on the loopback interface. A test sets the
 * served body with serve() and the HTTP status, then opened() builds the sheet and waits until it
 * leaves its loading page; what it shows is read through the row model's roles, its labels and its
 * message accessors. Installs never download here: the sheet's install callback queues each
 * completion in installing, and the test later ends it through finishInstall() or by hand. Each
 * test calls loaded() before opened(), because opened() dereferences the fixture's plug-in
 * manager.
 */
#include "Views/Plugins/PluginCatalogSheet.h"

#include "PluginSheetFixture.h"

#include "../../Core/Plugins/LocalTlsServer.h"
#include "../../Core/Plugins/TestCertificates.h"

#include "Core/Plugins/PluginCatalogItem.h"
#include "Views/Plugins/PluginCatalogRowDelegate.h"
#include "Views/Plugins/PluginCatalogRows.h"
#include "support/EventWaits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

namespace {

using Role = PluginCatalogRows::Role;

// Made once, on first use, and shared by all tests in the process. The server's certificate is
// issued by this same authority that site() adds as trusted; two separate authorities would make
// the handshake fail.
const TestCertificates::Authority &sheetAuthority()
{
    static const TestCertificates::Authority authority = TestCertificates::makeAuthority();
    return authority;
}

// Tests fill this by position, as in {true, true, {hosts}, {}}, so the order of the fields
// matters. A default value asks for nothing.
struct Capabilities {
    bool terminalRun = false;
    bool gitWrite = false;
    QStringList hosts;
    QStringList secrets;
};

// The catalogue sheet over catalogues served from 127.0.0.1, as the window's installs fetch
// theirs; the installs themselves are held by the test and finished when it says.
class PluginCatalogSheetTest : public PluginSheetFixture {
protected:
    // Both hosts lead to the one local server under two different names, so the catalogue host and
    // the download host stay distinguishable. The port is read from the running server.
    PluginCatalogSite site() const
    {
        PluginCatalogSite made;
        made.catalogHost = u"localhost"_qs;
        made.downloadHost = u"127.0.0.1"_qs;
        made.port = server.port();
        made.extraAuthorities = {sheetAuthority().certificate};
        return made;
    }

    // Builds a catalogue entry with a single release, which is also the current version. The id
    // doubles as the slug and as part of the title and download path: "tool" gives "Title of tool"
    // and /download/plugins/tool/1.0.0. The sha256 only has the length of a real digest, 64 hex
    // digits, as no download is compared with it. API version 12 is one the sheet offers to
    // install; a test passes 13 to get a release it does not.
    QJsonObject entry(const QString &id, const QString &identifier, const QString &version = u"1.0.0"_qs,
                      const Capabilities &capabilities = {}, qint64 apiVersion = 12) const
    {
        const QJsonObject release{
            {u"version"_qs, version},
            {u"apiVersion"_qs, apiVersion},
            {u"minimumAppVersion"_qs, u"3.0"_qs},
            {u"sizeBytes"_qs, 2048},
            {u"sha256"_qs, QString(64, u'a')},
            {u"publishedAt"_qs, u"2026-11-30T10:00:00Z"_qs},
            {u"downloadURL"_qs, u"https://localhost:%1/download/plugins/%2/%3"_qs.arg(server.port()).arg(id, version)},
            {u"capabilities"_qs, QJsonObject{{u"gitWrite"_qs, capabilities.gitWrite},
                                             {u"networkHosts"_qs, QJsonArray::fromStringList(capabilities.hosts)},
                                             {u"secretNames"_qs, QJsonArray::fromStringList(capabilities.secrets)},
                                             {u"terminalRun"_qs, capabilities.terminalRun}}}};
        return {{u"id"_qs, id},
                {u"identifier"_qs, identifier},
                {u"slug"_qs, id},
                {u"title"_qs, QString(u"Title of "_qs + id)},
                {u"shortDescription"_qs, QString(u"What "_qs + id + u" does."_qs)},
                {u"publisher"_qs, QJsonObject{{u"slug"_qs, u"example"_qs}, {u"title"_qs, u"Example"_qs}, {u"verified"_qs, true}}},
                {u"currentVersion"_qs, version},
                {u"versions"_qs, QJsonArray{release}}};
    }

    // Replaces the whole body. The server reads it when a request arrives, so this must run before
    // the sheet opens or tries again.
    void serve(const QJsonArray &entries, int schema = 1, const QString &generatedAt = u"2026-12-01T00:00:00Z"_qs)
    {
        catalog = QJsonDocument(QJsonObject{{u"schemaVersion"_qs, schema}, {u"generatedAt"_qs, generatedAt}, {u"plugins"_qs, entries}})
                      .toJson();
    }

    // Returns a sheet that has finished loading, whether it ended on the list or on the failure
    // page. Its callbacks capture the fixture, so the sheet must not outlive the test.
    std::unique_ptr<PluginCatalogSheet> opened()
    {
        auto sheet = std::make_unique<PluginCatalogSheet>(
            *plugins, site(),
            [this](const PluginCatalogItem &item, PluginInstallCompletion completion) {
                // Keeping the completion leaves the install pending, so a test can look at the
                // sheet while it is under way.
                installing.append({item.identifier, std::move(completion)});
            },
            [this] { ++dismissed; });
        sheet->resize(PluginCatalogSheet::size);
        sheet->show();
        // Checked before settle() runs the event loop, since handling the reply replaces the
        // loading page.
        EXPECT_EQ(sheet->content()->currentWidget()->objectName(), u"catalogLoading"_qs);
        EXPECT_FALSE(sheet->updatedLabel()->isVisible());
        settle(*sheet);
        return sheet;
    }

    // Accepts any page but the loading one, so callers must still check which page came up. A
    // timeout records a failure but does not stop the test.
    static void settle(const PluginCatalogSheet &sheet)
    {
        EXPECT_TRUE(QTest::qWaitFor([&sheet] { return sheet.content()->currentWidget()->objectName() != u"catalogLoading"_qs; },
                                    EventWaits::deadlineMs));
    }

    static QVariant at(const PluginCatalogSheet &sheet, int row, Role role)
    {
        return sheet.rows()->index(row).data(role);
    }

    // Finishes the oldest held install: installs the plug-in folder for real, or fails.
    void finishInstall(const std::optional<QString> &failure)
    {
        // ASSERT returns from this helper only; the calling test carries on with its next line.
        ASSERT_FALSE(installing.isEmpty());
        auto [identifier, completion] = installing.takeFirst();
        if (failure)
            return completion(std::unexpected(PluginInstallError::saying(*failure)));
        // The manifest takes the identifier that was asked for but always the name "Tool" and
        // version 1.0.0. That is why the success message reads "Tool 1.0.0 is installed." and not
        // the catalogue's "Title of tool".
        const QString folder = pathFor(u"staged/Tool.halvenorplugin"_qs);
        QDir().mkpath(folder);
        write(folder + u"/manifest.json"_qs, QStringLiteral(R"({"id": "%1", "name": "Tool", "version": "1.0.0"})").arg(identifier).toUtf8());
        write(folder + u"/main.js"_qs, {});
        completion(plugins->install(folder, true));
    }

    QByteArray catalog;
    // Identifier and completion of each pending install, oldest first.
    QList<std::pair<QString, PluginInstallCompletion>> installing;
    int dismissed = 0;
    // Any value but 200 is sent with an empty body.
    int status = 200;
    LocalTlsServer server{sheetAuthority().issue({u"DNS:localhost"_qs, u"IP:127.0.0.1"_qs}),
                          [this](const LocalTlsServer::Request &request) -> std::optional<QByteArray> {
                              if (request.path != "/plugins/catalog.json")
                                  return LocalTlsServer::response(404, {}, {});
                              return LocalTlsServer::response(status, {}, status == 200 ? catalog : QByteArray());
                          }};
};

TEST_F(PluginCatalogSheetTest, aFailedLoadSaysWhyAndTriesAgain)
{
    loaded();
    status = 404;
    const auto sheet = opened();
    EXPECT_EQ(sheet->content()->currentWidget()->objectName(), u"catalogFailure"_qs);
    const QStringList shown = texts(*sheet->content()->currentWidget());
    EXPECT_EQ(shown, (QStringList{u"The catalog could not be loaded."_qs,
                                  u"The plugin catalog server returned an unexpected response."_qs}));
    EXPECT_FALSE(sheet->updatedLabel()->isVisible());

    // Status and body are both changed before the click, because the retry sends a new request
    // that reads them.
    status = 200;
    serve({entry(u"tool"_qs, u"org.example.tool"_qs)});
    named(*sheet, u"tryAgain"_qs)->click();
    EXPECT_EQ(sheet->content()->currentWidget()->objectName(), u"catalogLoading"_qs);
    settle(*sheet);
    EXPECT_EQ(sheet->content()->currentWidget(), sheet->list());
    EXPECT_EQ(sheet->rows()->rowCount(), 1);
    EXPECT_TRUE(sheet->updatedLabel()->isVisible());
    EXPECT_TRUE(sheet->updatedLabel()->text().startsWith(u"Updated "_qs));
    EXPECT_TRUE(texts(*sheet).contains(u"Reviewed releases from localhost"_qs));
}

TEST_F(PluginCatalogSheetTest, aCatalogueThatDoesNotValidateIsRefusedWhole)
{
    loaded();
    // Valid in everything but its slug, so the slug alone must cause the refusal.
    QJsonObject badSlug = entry(u"tool"_qs, u"org.example.tool"_qs);
    badSlug[u"slug"_qs] = u"Not A Slug"_qs;
    // Each case is a function run at its own turn, since serve() overwrites the one body that the
    // server hands out.
    const QList<std::pair<std::function<void()>, QString>> cases = {
        {[&] { serve({entry(u"tool"_qs, u"org.example.tool"_qs)}, 2); }, u"This plugin catalog needs a newer version of Halvenor."_qs},
        {[&] { serve({badSlug}); }, u"The plugin catalog contains invalid release information."_qs},
    };
    for (const auto &[serving, reason] : cases) {
        serving();
        const auto sheet = opened();
        EXPECT_EQ(sheet->catalogFailure(), reason);
        EXPECT_EQ(sheet->rows()->rowCount(), 0);
    }
}

TEST_F(PluginCatalogSheetTest, eachRowSaysWhatItsButtonWouldDo)
{
    addPlugin(u"same"_qs, R"({"id": "org.example.same", "name": "Same", "version": "1.0.0"})");
    addPlugin(u"older"_qs, R"({"id": "org.example.older", "name": "Older", "version": "0.9"})");
    addPlugin(u"base"_qs, R"({"id": "org.example.base", "name": "Base", "version": "1.0.0"})", {}, true);
    loaded();
    // The five entries meet five states: not installed, same version installed, 0.9 installed
    // against 1.0.0, built in, and an API version too new. The first asks for two hosts, yet its
    // detail says "Network" once; the second names a secret, which its detail does not mention.
    serve({entry(u"new"_qs, u"org.example.new"_qs, u"1.0.0"_qs, {true, true, {u"a.example"_qs, u"b.example"_qs}, {}}),
           entry(u"same"_qs, u"org.example.same"_qs, u"1.0.0"_qs, {false, false, {}, {u"token"_qs}}),
           entry(u"older"_qs, u"org.example.older"_qs),
           entry(u"base"_qs, u"org.example.base"_qs),
           entry(u"future"_qs, u"org.example.future"_qs, u"1.0.0"_qs, {}, 13)});
    const auto sheet = opened();
    struct Row {
        QString button;
        bool enabled;
        QString detail;
    };
    const QList<Row> expected = {
        {u"Install"_qs, true, u"Runs commands · Git write · Network"_qs},
        {u"Reinstall"_qs, true, u"No commands, network or git write"_qs},
        {u"Update"_qs, true, u"No commands, network or git write"_qs},
        {u"Built in"_qs, false, u"No commands, network or git write"_qs},
        {u"Install"_qs, false, u"Needs Halvenor 3.0"_qs},
    };
    // Stops here on a wrong count, so the loop does not read past the rows.
    ASSERT_EQ(sheet->rows()->rowCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(at(*sheet, row, Role::buttonTitle).toString(), expected.at(row).button) << row;
        EXPECT_EQ(at(*sheet, row, Role::buttonEnabled).toBool(), expected.at(row).enabled) << row;
        EXPECT_EQ(at(*sheet, row, Role::detail).toString(), expected.at(row).detail) << row;
    }
    EXPECT_TRUE(at(*sheet, 4, Role::hasRequirement).toBool());
    EXPECT_EQ(at(*sheet, 0, Role::version).toString(), u"v1.0.0"_qs);
    // Formatted with the current locale, as the size text depends on where the test runs.
    EXPECT_EQ(at(*sheet, 0, Role::size).toString(), QLocale().formattedDataSize(2048));
    // A disabled button takes no press.
    sheet->install(4);
    EXPECT_TRUE(installing.isEmpty());
}

TEST_F(PluginCatalogSheetTest, oneInstallAtATimeAndOnlyTheLastOutcomeShows)
{
    loaded();
    serve({entry(u"tool"_qs, u"org.example.tool"_qs), entry(u"other"_qs, u"org.example.other"_qs)});
    const auto sheet = opened();
    // The button is painted by the delegate and is no widget, so the click is aimed at the
    // rectangle the delegate reports, in the viewport's coordinates.
    const QRect firstRow = sheet->list()->visualRect(sheet->rows()->index(0));
    const QRect button = sheet->delegate()->buttonRect(firstRow, sheet->rows()->index(0));
    QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(installing.size(), 1);
    EXPECT_TRUE(at(*sheet, 0, Role::installing).toBool());
    EXPECT_FALSE(at(*sheet, 1, Role::installing).toBool());
    EXPECT_FALSE(at(*sheet, 0, Role::buttonEnabled).toBool());
    EXPECT_FALSE(at(*sheet, 1, Role::buttonEnabled).toBool());
    // Calling install() directly bypasses the disabled button; the queue still holding one entry
    // shows that the sheet itself turns the second install down.
    sheet->install(1);
    EXPECT_EQ(installing.size(), 1);

    finishInstall(u"The download was cut short."_qs);
    EXPECT_EQ(sheet->installFailure(), u"Could not install Title of tool: The download was cut short."_qs);
    EXPECT_TRUE(at(*sheet, 1, Role::buttonEnabled).toBool());

    sheet->install(0);
    // The old failure goes as soon as a new install starts, before its outcome is known.
    EXPECT_FALSE(sheet->installFailure());
    finishInstall(std::nullopt);
    EXPECT_EQ(sheet->installedMessage(), u"Tool 1.0.0 is installed."_qs);
    EXPECT_FALSE(sheet->installFailure());
    EXPECT_FALSE(sheet->findChild<QWidget *>(u"installFailure"_qs));
    EXPECT_TRUE(sheet->findChild<QWidget *>(u"installedMessage"_qs));
    // finishInstall() really installed org.example.tool at 1.0.0, the same version as the
    // catalogue's, so the title moves from Install to Reinstall.
    EXPECT_EQ(at(*sheet, 0, Role::buttonTitle).toString(), u"Reinstall"_qs);

    // A declined replacement says nothing.
    sheet->install(0);
    // Completed by hand because finishInstall() can only succeed or fail with a text. The earlier
    // success message must go as well.
    installing.takeFirst().second(std::unexpected(PluginInstallError::cancelled()));
    EXPECT_FALSE(sheet->installFailure());
    EXPECT_FALSE(sheet->installedMessage());
}

TEST_F(PluginCatalogSheetTest, twoThousandEntriesOfLongTextDrawInOneList)
{
    loaded();
    QJsonArray entries;
    for (int index = 0; index < 2000; ++index) {
        QJsonObject made = entry(u"e%1"_qs.arg(index), u"org.example.e%1"_qs.arg(index));
        // Every hundredth entry, 20 in all, gets markup, a right-to-left override and 10,000
        // characters. Row 0 is one of them, and its width is measured at the end.
        if (index % 100 == 0) {
            made[u"title"_qs] = QString(u"<img src=x>\u202E"_qs + QString(10'000, u't'));
            made[u"shortDescription"_qs] = QString(QString(10'000, u'd') + u"\nsecond line"_qs);
        }
        entries.append(made);
    }
    // A generation time ahead of the clock makes the label start with "Updated in".
    serve(entries, 1, u"2030-01-01T00:00:00Z"_qs);
    const auto sheet = opened();
    ASSERT_EQ(sheet->rows()->rowCount(), 2000);
    EXPECT_TRUE(sheet->updatedLabel()->text().startsWith(u"Updated in "_qs));
    EXPECT_TRUE(sheet->list()->findChildren<QWidget *>().size() < 10) << "one list, not a widget per entry";
    sheet->list()->scrollToBottom();
    // Grabbing renders the sheet, so the delegate has to paint the rows at the bottom.
    EXPECT_FALSE(sheet->grab().isNull());
    EXPECT_LE(sheet->list()->visualRect(sheet->rows()->index(0)).width(), PluginCatalogSheet::size.width());
}

} // namespace
