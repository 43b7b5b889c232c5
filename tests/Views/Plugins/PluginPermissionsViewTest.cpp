/*
 * Drives the permissions panel of installed plug-ins and checks both what it shows and what it
 * writes. Each test writes its manifests with addPlugin, calls loaded to build the manager, and
 * then opens a panel, since the panel takes its bundle and its manager from the fixture. Input
 * goes in through child widgets found by object name. Results are read from the panel and from the
 * stores behind it: the preferences for the consent switches, the in-memory secret store for the
 * keys. After a save or a clear, posted events are drained and the rows are looked up anew.
 */
#include "Views/Plugins/PluginPermissionsView.h"

#include "PluginSheetFixture.h"

#include "support/EventWaits.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Just the first credential names a header, which its row is then expected to mention as "X-Key".
const QByteArray twoCredentials = R"({"id": "org.example.keys", "name": "Keys", "hosts": ["a.example", "b.example"],
    "secrets": [{"name": "one", "label": "First key", "host": "a.example", "header": "X-Key"},
                {"name": "two", "label": "Second key", "host": "b.example"}]})";

class PluginPermissionsViewTest : public PluginSheetFixture {
protected:
    // Needs loaded() to have run, because the manager is dereferenced here. For an id that is not
    // installed, bundle() records a failure and the panel is built over an empty bundle.
    std::unique_ptr<PluginPermissionsView> panelFor(const QString &id)
    {
        auto panel = std::make_unique<PluginPermissionsView>(bundle(id), *plugins);
        panel->resize(480, 400);
        // Qt counts a child widget as hidden until it has been shown, and row() and texts() skip
        // hidden ones, so without this they would find nothing.
        panel->show();
        return panel;
    }

    // The order of the switches is kept, so comparing the result with a list checks their order as
    // well as their wording.
    static QStringList consentTitles(const QWidget &panel)
    {
        QStringList titles;
        for (const QCheckBox *toggle : panel.findChildren<QCheckBox *>(QStringLiteral("consent")))
            titles << toggle->text();
        return titles;
    }

    // Gives the last match that is not hidden, or null when there is none. A row that was hidden
    // but is still a child of the panel is therefore never taken for the current one.
    static QWidget *row(const QWidget &panel, const QString &name)
    {
        QWidget *found = nullptr;
        for (QWidget *each : panel.findChildren<QWidget *>(QStringLiteral("secret:") + name))
            if (!each->isHidden())
                found = each;
        return found;
    }

    // Types into the credential's field and presses "Save".
    static void save(QWidget &panel, const QString &name, const QString &typed)
    {
        QWidget *shown = row(panel, name);
        // A failed assertion leaves just this helper, not the test that called it; the checks that
        // follow in the test still run.
        ASSERT_TRUE(shown);
        named<QLineEdit>(*shown, QStringLiteral("key"))->setText(typed);
        named(*shown, QStringLiteral("save"))->click();
        // click() runs its directly connected slots before it returns, but work they post waits
        // for the event loop. Draining it here lets the caller look at the finished rows.
        EventWaits::drainPostedEvents();
    }
};

// The three manifests ask for one, one and four capabilities, and the switches must match exactly
// and in the order network, git, terminal, commands. None of them declares secrets, so no widget
// name may start with "secret:".
TEST_F(PluginPermissionsViewTest, showsOneBlockPerCapabilityTheManifestAsksFor)
{
    addPlugin(u"hosts"_qs, R"({"id": "org.example.hosts", "name": "Hosts", "hosts": ["a.example"]})");
    addPlugin(u"query"_qs, R"({"id": "org.example.query", "name": "Query", "commands": "query"})");
    addPlugin(u"all"_qs, R"({"id": "org.example.all", "name": "All", "hosts": ["a.example"], "git": "write",
                             "terminal": "run", "commands": "query"})");
    loaded();
    struct Case {
        QString id;
        QStringList titles;
    };
    const QList<Case> cases = {
        {u"org.example.hosts"_qs, {u"Allow network access"_qs}},
        {u"org.example.query"_qs, {u"Allow reading command output"_qs}},
        {u"org.example.all"_qs,
         {u"Allow network access"_qs, u"Allow changes to git"_qs, u"Allow running commands"_qs, u"Allow reading command output"_qs}},
    };
    for (const Case &each : cases) {
        const auto panel = panelFor(each.id);
        EXPECT_EQ(consentTitles(*panel), each.titles) << each.id.toStdString();
        EXPECT_TRUE(texts(*panel).contains(u"Permissions"_qs));
        EXPECT_TRUE(panel->findChildren<QWidget *>(QRegularExpression(u"^secret:"_qs)).isEmpty());
    }
    const auto all = panelFor(u"org.example.all"_qs);
    const QStringList shown = texts(*all);
    EXPECT_TRUE(shown.contains(u"Only these hosts, over https, and redirects are not followed."_qs));
    EXPECT_TRUE(shown.contains(u"Commits are made as you. Pushing and pulling reach whatever remote this repository is "
                               "configured with — not the hosts above. Nothing can force-push or reset, discarding changes "
                               "always asks you first, and a pull that would merge is refused."_qs));
    // Just a part of this text is compared, so the rest of the sentence can change without
    // breaking the test.
    EXPECT_TRUE(std::ranges::any_of(shown, [](const QString &text) { return text.contains(u"stop with Ctrl+C,"_qs); }));
}

TEST_F(PluginPermissionsViewTest, aSwitchGrantsAndWithdrawsAtOnce)
{
    addPlugin(u"hosts"_qs, R"({"id": "org.example.hosts", "name": "Hosts", "hosts": ["a.example", "b.example"]})");
    loaded();
    const auto panel = panelFor(u"org.example.hosts"_qs);
    // The same pointer serves to the end of the test, so the panel has to keep this checkbox when
    // a consent changes; rebuilding it would leave the pointer dangling.
    QCheckBox *network = panel->findChild<QCheckBox *>(QStringLiteral("consent"));
    EXPECT_TRUE(texts(*panel).contains(u"a.example, b.example"_qs));
    EXPECT_FALSE(network->isChecked());
    network->click();
    // No events are drained after the click, so the preference has to be written during the click
    // itself.
    EXPECT_TRUE(plugins->preferences()->allowsNetwork(bundle(u"org.example.hosts"_qs)));
    network->click();
    EXPECT_FALSE(plugins->preferences()->allowsNetwork(bundle(u"org.example.hosts"_qs)));
    // A grant from elsewhere shows at once.
    plugins->preferences()->setAllowsNetwork(true, bundle(u"org.example.hosts"_qs));
    EXPECT_TRUE(network->isChecked());
}

TEST_F(PluginPermissionsViewTest, aKeyIsSavedTrimmedThenReplacedAndCleared)
{
    addPlugin(u"keys"_qs, twoCredentials);
    loaded();
    const auto panel = panelFor(u"org.example.keys"_qs);
    ASSERT_TRUE(row(*panel, u"one"_qs) && row(*panel, u"two"_qs));
    EXPECT_TRUE(texts(*row(*panel, u"one"_qs)).contains(u"Kept in your keyring and sent as X-Key to a.example. The plugin never sees it."_qs));
    EXPECT_EQ(named<QLineEdit>(*row(*panel, u"one"_qs), u"key"_qs)->placeholderText(), u"Paste the key"_qs);
    EXPECT_FALSE(named(*row(*panel, u"one"_qs), u"save"_qs)->isEnabled());
    EXPECT_FALSE(named(*row(*panel, u"one"_qs), u"clear"_qs)->isEnabled());
    named<QLineEdit>(*row(*panel, u"two"_qs), u"key"_qs)->setText(u"half typed"_qs);

    // The typed text is "k1" with a space on both sides and a line break, and the store must end
    // up with "k1" alone.
    save(*panel, u"one"_qs, u" k1 \n"_qs);
    // The store is asked with the plug-in's id and the declaration of the secret, so the
    // declaration is taken from the loaded manifest.
    const PluginSecret one = bundle(u"org.example.keys"_qs).manifest.secrets.at(0);
    EXPECT_EQ(secrets->value(u"org.example.keys"_qs, one), u"k1"_qs);
    // Looked up after the save, because a pointer taken earlier could belong to a row that the
    // save has replaced.
    QWidget *stored = row(*panel, u"one"_qs);
    EXPECT_TRUE(named<QWidget>(*stored, u"stored"_qs));
    EXPECT_TRUE(named<QLineEdit>(*stored, u"key"_qs)->text().isEmpty());
    EXPECT_EQ(named<QLineEdit>(*stored, u"key"_qs)->placeholderText(), u"Replace…"_qs);
    EXPECT_TRUE(named(*stored, u"clear"_qs)->isEnabled());
    // What was typed for the other key is still there, and no key is shown anywhere.
    EXPECT_EQ(named<QLineEdit>(*row(*panel, u"two"_qs), u"key"_qs)->text(), u"half typed"_qs);
    for (const QString &text : texts(*panel))
        EXPECT_FALSE(text.contains(u"k1"_qs)) << text.toStdString();

    named(*stored, u"clear"_qs)->click();
    EventWaits::drainPostedEvents();
    EXPECT_FALSE(secrets->value(u"org.example.keys"_qs, one));
    EXPECT_FALSE(named<QWidget>(*row(*panel, u"one"_qs), u"stored"_qs));
    EXPECT_EQ(named<QLineEdit>(*row(*panel, u"one"_qs), u"key"_qs)->placeholderText(), u"Paste the key"_qs);
    EXPECT_FALSE(named(*row(*panel, u"one"_qs), u"clear"_qs)->isEnabled());
}

// A save that fails must lose nothing: the typed key stays in its field, the store stays empty,
// and the reason is shown.
TEST_F(PluginPermissionsViewTest, aFailingStoreKeepsTheKeyAndSaysWhyUnderEveryRow)
{
    addPlugin(u"keys"_qs, twoCredentials);
    loaded();
    const auto panel = panelFor(u"org.example.keys"_qs);
    secrets->setFailure(u"The keyring is locked."_qs);
    save(*panel, u"one"_qs, u"k1"_qs);
    EXPECT_TRUE(panel->failure());
    // The failure belongs to the panel as a whole, so the row that was never saved shows it too.
    for (const QString &name : {u"one"_qs, u"two"_qs}) {
        const QLabel *failure = named<QLabel>(*row(*panel, name), u"failure"_qs);
        ASSERT_TRUE(failure) << name.toStdString();
        EXPECT_TRUE(failure->text().contains(u"The keyring is locked."_qs));
    }
    EXPECT_EQ(named<QLineEdit>(*row(*panel, u"one"_qs), u"key"_qs)->text(), u"k1"_qs);
    EXPECT_TRUE(secrets->entries().isEmpty());

    // Return in the field saves nothing; the next success clears the line under both rows.
    QTest::keyClick(named<QLineEdit>(*row(*panel, u"one"_qs), u"key"_qs), Qt::Key_Return);
    secrets->setFailure(std::nullopt);
    EXPECT_TRUE(secrets->entries().isEmpty());
    // Saving "two" succeeds and so removes the message under "one" as well, while the "k1" that
    // never reached the store stays in its field.
    save(*panel, u"two"_qs, u"k2"_qs);
    EXPECT_FALSE(panel->failure());
    EXPECT_FALSE(named<QLabel>(*row(*panel, u"one"_qs), u"failure"_qs));
    EXPECT_EQ(named<QLineEdit>(*row(*panel, u"one"_qs), u"key"_qs)->text(), u"k1"_qs);
}

} // namespace
