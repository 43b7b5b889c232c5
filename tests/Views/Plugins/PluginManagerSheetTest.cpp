/*
 * Exercises the plug-in manager sheet over plug-ins written into the test's folders. A test adds
 * plug-ins, calls loaded() to load them, and opens a sheet whose alerts and actions are recorded
 * in the fixture instead of reaching the user. Rows, badges, permissions and log are then read
 * from the widgets by object name. Many changes reach the rows only on a later turn of the event
 * loop, so tests drain the posted events between an action and the check of its result.
 */
#include "Views/Plugins/PluginManagerSheet.h"

#include "PluginSheetFixture.h"

#include "Core/Window/Alert.h"
#include "Core/Window/AlertPresenter.h"
#include "Views/Plugins/PluginManagerRow.h"
#include "Views/Plugins/PluginPermissionsView.h"
#include "Views/Plugins/PluginSheetText.h"
#include "support/EventWaits.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {

// Stands in for the dialogs: it records each alert and returns at once with a preset button index.
// For the uninstall question 0 is Uninstall and 1 is Cancel, so the default declines and a test
// must opt in to a removal.
class AnsweringAlerts : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        asked.append(alert);
        return answer;
    }
    QList<Alert> asked;
    int answer = 1;
};

class PluginManagerSheetTest : public PluginSheetFixture {
protected:
    // Needs loaded() to have run, since it dereferences the manager. The actions write to the
    // fixture, so the sheet must not outlive it.
    std::unique_ptr<PluginManagerSheet> sheet(std::optional<QString> selection = std::nullopt)
    {
        PluginSheetActions actions;
        actions.presentError = [this](const QString &message) { errors.append(message); };
        actions.reveal = [this](const QString &path) { revealed.append(path); };
        actions.showCatalog = [this] { ++catalogs; };
        auto made = std::make_unique<PluginManagerSheet>(*plugins, alerts, actions, [this] { ++dismissed; }, selection);
        made->resize(PluginManagerSheet::size);
        made->show();
        return made;
    }

    // A missing label and an empty one both give an empty string; tests that care about presence
    // look the label up themselves.
    static QString text(const QWidget &row, const QString &name)
    {
        const QLabel *label = row.findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    // Gives each capability as text, symbol and tone number joined by bars, so one comparison
    // covers wording, icon and colour.
    static QStringList capabilities(const QWidget &row)
    {
        QStringList found;
        for (const QWidget *label : row.findChildren<QWidget *>(QStringLiteral("capability")))
            found << label->findChild<QLabel *>(QStringLiteral("text"))->text() + u'|' + label->property("symbol").toString()
                         + u'|' + QString::number(label->property("tone").toInt());
        return found;
    }

    AnsweringAlerts alerts;
    QStringList errors;
    QStringList revealed;
    int catalogs = 0;
    int dismissed = 0;
};

TEST_F(PluginManagerSheetTest, anEmptyManagerShowsTheEmptyStateAndTheButtons)
{
    loaded();
    const auto shown = sheet();
    const QWidget *empty = shown->findChild<QWidget *>(u"emptyState"_qs);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(texts(*empty), (QStringList{u"No plugins are installed."_qs,
                                         u"Install from the reviewed catalog, a .halvenorplugin.zip file, or an expanded "
                                         "plugin folder. Reveal Folder opens where plugins live."_qs}));
    // The list still exists beside the empty state and is merely hidden.
    EXPECT_FALSE(shown->findChild<QWidget *>(u"pluginList"_qs)->isVisible());
    for (const char *button : {"revealFolder", "reload", "getPlugins", "install", "done"})
        EXPECT_TRUE(named(*shown, QString::fromLatin1(button))) << button;

    named(*shown, u"revealFolder"_qs)->click();
    EXPECT_EQ(revealed, QStringList{userDirectory()});
    named(*shown, u"getPlugins"_qs)->click();
    EXPECT_EQ(dismissed, 1);
    // The sheet has closed already; the request for the catalogue is counted only after the posted
    // events have run.
    EventWaits::drainPostedEvents();
    EXPECT_EQ(catalogs, 1);
}

TEST_F(PluginManagerSheetTest, failuresAloneShowOnlyDidNotLoad)
{
    // The manifest breaks off in the middle, so no name can be read from it and the row goes by
    // its folder, "Broken".
    addPlugin(u"Broken"_qs, R"({"id": )");
    loaded();
    const auto shown = sheet();
    const QStringList listed = texts(*shown->findChild<QWidget *>(u"pluginRows"_qs));
    EXPECT_FALSE(listed.contains(u"Installed"_qs));
    ASSERT_GE(listed.size(), 3);
    EXPECT_EQ(listed.at(0), u"Did Not Load"_qs);
    EXPECT_EQ(listed.at(1), u"Broken"_qs);
    EXPECT_TRUE(listed.at(2).contains(u"not valid JSON"_qs));
}

TEST_F(PluginManagerSheetTest, theStatusLineTellsCommandsOrTheirAbsence)
{
    addPlugin(u"three"_qs, R"({"id": "org.example.three", "name": "Three"})",
              R"(for (const t of ["One", "Two", "Three"]) halvenor.addCommand(t, t, () => {});)");
    addPlugin(u"none"_qs, R"({"id": "org.example.none", "name": "None", "description": "Does nothing."})");
    addPlugin(u"off"_qs, R"({"id": "org.example.off", "name": "Off"})", R"(halvenor.addCommand("go", "Go", () => {});)");
    // The old manager is dropped before the disabled list is stored, and loaded() then makes one
    // that starts from that list.
    plugins.reset();
    PluginPreferences(PluginPreferences::defaultsForWindow(false), userDirectory(), *secrets).setDisabledIDs({u"org.example.off"_qs});
    loaded();
    const auto shown = sheet();
    EXPECT_EQ(text(*shown->row(u"org.example.three"_qs), u"status"_qs), u"One · Two · Three"_qs);
    EXPECT_EQ(text(*shown->row(u"org.example.none"_qs), u"status"_qs), u"Registers no commands"_qs);
    EXPECT_EQ(text(*shown->row(u"org.example.none"_qs), u"description"_qs), u"Does nothing."_qs);
    PluginManagerRow *off = shown->row(u"org.example.off"_qs);
    EXPECT_EQ(text(*off, u"status"_qs), u"Disabled"_qs);
    EXPECT_FALSE(off->toggle()->isChecked());

    // Switched on, everything reloads and its commands are listed.
    QSignalSpy reloads(plugins.get(), &PluginManager::changed);
    off->toggle()->click();
    // One click must cause exactly one reload. The runtime exists straight away, while the row's
    // text is read after the posted events.
    EXPECT_EQ(reloads.size(), 1);
    EXPECT_TRUE(plugins->runtime(u"org.example.off"_qs));
    EventWaits::drainPostedEvents();
    // The row is looked up afresh, because the redraw may have replaced the one that off points
    // to.
    EXPECT_EQ(text(*shown->row(u"org.example.off"_qs), u"status"_qs), u"Go"_qs);
    EXPECT_TRUE(shown->row(u"org.example.off"_qs)->toggle()->isChecked());
}

TEST_F(PluginManagerSheetTest, aBuiltInHasItsBadgeAndNoContextMenu)
{
    addPlugin(u"base"_qs, R"({"id": "org.example.base", "name": "Base", "homepage": "https://example.org/base"})", {}, true);
    addPlugin(u"mine"_qs, R"({"id": "org.example.mine", "name": "Mine"})");
    loaded();
    const auto shown = sheet();
    PluginManagerRow *base = shown->row(u"org.example.base"_qs);
    EXPECT_EQ(text(*base, u"builtInBadge"_qs), u"Built in"_qs);
    EXPECT_TRUE(base->findChild<QLabel *>(u"website"_qs));
    EXPECT_EQ(base->contextMenuPolicy(), Qt::DefaultContextMenu);
    // A built-in gets a null menu. For others the caller owns the menu returned, hence the
    // unique_ptr below.
    EXPECT_EQ(shown->contextMenu(base->bundle()), nullptr);
    EXPECT_FALSE(shown->row(u"org.example.mine"_qs)->findChild<QLabel *>(u"builtInBadge"_qs));
    std::unique_ptr<QMenu> menu(shown->contextMenu(shown->row(u"org.example.mine"_qs)->bundle()));
    ASSERT_TRUE(menu);
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << action->text();
    // The order matters to other tests here, which trigger Uninstall as the action at index 1.
    EXPECT_EQ(titles, (QStringList{u"Reveal in File Manager"_qs, u"Uninstall…"_qs}));
}

TEST_F(PluginManagerSheetTest, networkWantedThenGrantedInThePermissionsPanel)
{
    addPlugin(u"hosts"_qs, R"({"id": "org.example.hosts", "name": "Hosts", "hosts": ["a.example", "b.example"]})");
    addPlugin(u"plain"_qs, R"({"id": "org.example.plain", "name": "Plain"})", R"(halvenor.log("hello from plain");)");
    loaded();
    const auto shown = sheet();
    // Tones are compared as numbers because capabilities() prints them that way.
    const int secondary = int(PluginSheetText::Tone::secondary);
    const int orange = int(PluginSheetText::Tone::orange);
    EXPECT_EQ(capabilities(*shown->row(u"org.example.hosts"_qs)),
              QStringList{u"Wants network access|network.slash|%1"_qs.arg(secondary)});
    EXPECT_FALSE(shown->permissions());

    // A plug-in that asks nothing has no panel, but its log.
    shown->select(u"org.example.plain"_qs);
    EXPECT_FALSE(shown->permissions());
    EXPECT_TRUE(shown->log()->isVisible());
    EXPECT_EQ(shown->log()->toPlainText(), u"hello from plain"_qs);

    // Selects through a real mouse press on the row, where the step above called select().
    QTest::mouseClick(shown->row(u"org.example.hosts"_qs), Qt::LeftButton, {}, QPoint(200, 8));
    EXPECT_EQ(shown->selection(), u"org.example.hosts"_qs);
    EXPECT_TRUE(shown->row(u"org.example.hosts"_qs)->isSelected());
    PluginPermissionsView *panel = shown->permissions();
    ASSERT_TRUE(panel);
    // This plug-in has no script and has logged nothing, so the log that was shown for the other
    // one goes away.
    EXPECT_FALSE(shown->log()->isVisible());
    const QStringList block = texts(*panel);
    EXPECT_TRUE(block.contains(u"a.example, b.example"_qs));
    EXPECT_TRUE(block.contains(u"Only these hosts, over https, and redirects are not followed."_qs));
    QCheckBox *network = panel->findChild<QCheckBox *>(u"consent"_qs);
    EXPECT_EQ(network->text(), u"Allow network access"_qs);
    network->click();
    EventWaits::drainPostedEvents();
    EXPECT_EQ(capabilities(*shown->row(u"org.example.hosts"_qs)),
              QStringList{u"Network allowed · a.example, b.example|network|%1"_qs.arg(orange)});
    // The same panel, kept across the redraw.
    EXPECT_EQ(shown->permissions(), panel);
}

TEST_F(PluginManagerSheetTest, aPreselectedPluginShowsItsPanelAndOneThatIsGoneShowsNothing)
{
    addPlugin(u"hosts"_qs, R"({"id": "org.example.hosts", "name": "Hosts", "hosts": ["a.example"]})");
    loaded();
    // This sheet is a temporary and is gone at the end of the statement.
    EXPECT_TRUE(sheet(u"org.example.hosts"_qs)->permissions());
    const auto missing = sheet(u"org.example.nowhere"_qs);
    EXPECT_FALSE(missing->permissions());

    // Uninstalled while selected: the selection stays, the panel goes.
    const auto shown = sheet(u"org.example.hosts"_qs);
    // Answers the question with Uninstall.
    alerts.answer = 0;
    std::unique_ptr<QMenu> menu(shown->contextMenu(bundle(u"org.example.hosts"_qs)));
    menu->actions().at(1)->trigger();
    EventWaits::drainPostedEvents();
    EXPECT_FALSE(plugins->runtime(u"org.example.hosts"_qs));
    // The selection is only an identifier and may name a plug-in that no longer exists; code
    // reading it must allow for that. As this was the only plug-in, the empty state returns.
    EXPECT_EQ(shown->selection(), u"org.example.hosts"_qs);
    EXPECT_FALSE(shown->permissions());
    EXPECT_TRUE(shown->findChild<QWidget *>(u"emptyState"_qs)->isVisible());
}

TEST_F(PluginManagerSheetTest, uninstallAsksAndSaysWhyItFailed)
{
    const QString folder = addPlugin(u"mine"_qs, R"({"id": "org.example.mine", "name": "Mine"})");
    loaded();
    const auto shown = sheet();
    // Builds a new menu for each attempt and frees it once the action has run.
    const auto uninstall = [&] {
        std::unique_ptr<QMenu> menu(shown->contextMenu(bundle(u"org.example.mine"_qs)));
        menu->actions().at(1)->trigger();
    };
    alerts.answer = 1;
    uninstall();
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.asked.at(0).messageText, u"Uninstall “Mine”?"_qs);
    EXPECT_EQ(alerts.asked.at(0).informativeText, u"Its folder is deleted from %1."_qs.arg(userDirectory()));
    EXPECT_EQ(alerts.asked.at(0).buttons, (QStringList{u"Uninstall"_qs, u"Cancel"_qs}));
    EXPECT_TRUE(QFileInfo::exists(folder));

    // The keyring refuses to let go of its credentials: nothing is removed, and the user is told.
    alerts.answer = 0;
    // A failing secret store must stop the uninstall before the folder is deleted, which leaves
    // the plug-in whole and lets the later attempt succeed.
    secrets->setFailure(u"The keyring is locked."_qs);
    uninstall();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).startsWith(u"Could not uninstall that plugin.\n"_qs)) << errors.at(0).toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder));

    secrets->setFailure(std::nullopt);
    uninstall();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Still the one error from before: the successful uninstall adds none.
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(PluginManagerSheetTest, pluginTextsAreShownAsTheyStand)
{
    // One name combines markup, 10,000 characters, a line break and a right-to-left override, each
    // of which could upset a row's layout or reading order.
    const QString longName = QString(u"<img src=x>"_qs) + QString(10'000, u'n') + u"\n\u202Eevil"_qs;
    addPlugin(u"odd"_qs, QJsonDocument(QJsonObject{{u"id"_qs, u"org.example.odd"_qs}, {u"name"_qs, longName},
                                                   {u"description"_qs, QString(QString(10'000, u'd') + u"\n<b>bold</b>"_qs)}})
                             .toJson(),
              R"(for (let i = 0; i < 200; ++i) halvenor.log("x".repeat(100000));)");
    loaded();
    const auto shown = sheet(u"org.example.odd"_qs);
    const PluginManagerRow *row = shown->row(u"org.example.odd"_qs);
    ASSERT_TRUE(row);
    for (const QLabel *label : row->findChildren<QLabel *>()) {
        // The website label is the one label not held to plain text.
        if (label->objectName() != u"website"_qs) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    EXPECT_TRUE(text(*row, u"name"_qs).startsWith(u"<img src=x>"_qs));
    EXPECT_FALSE(text(*row, u"name"_qs).contains(u'\n'));
    EXPECT_LE(shown->row(u"org.example.odd"_qs)->width(), PluginManagerSheet::size.width());
    // Two hundred lines, each cut to what the log shows.
    EXPECT_EQ(shown->log()->document()->blockCount(), 200);
    // The script logs 200 lines of 100,000 characters, 20 million in all. The bound allows each
    // line the limit plus two characters, one of them for the line break.
    EXPECT_LE(shown->log()->toPlainText().size(), 200 * (PluginManagerSheet::longestLogLine + 2));
}

TEST_F(PluginManagerSheetTest, aLongListFillsOnLaterTurnsAndKeepsItsSelection)
{
    // Enough for the first batch and exactly two later ones, so the last plug-in cannot be among
    // the rows built at once.
    const int count = PluginManagerSheet::firstRows + 2 * PluginManagerSheet::laterRows;
    for (int index = 0; index < count; ++index)
        addPlugin(u"p%1"_qs.arg(index, 3, 10, QChar(u'0')),
                  u"{\"id\": \"org.example.p%1\", \"name\": \"Plugin %1\", \"hosts\": [\"a.example\"]}"_qs
                      .arg(index, 3, 10, QChar(u'0'))
                      .toUtf8());
    addPlugin(u"broken"_qs, R"({"id": )");
    loaded();
    const QString last = u"org.example.p%1"_qs.arg(count - 1, 3, 10, QChar(u'0'));
    const auto shown = sheet(last);
    // Counted before the event loop runs again, when only the first batch exists.
    EXPECT_EQ(shown->findChildren<PluginManagerRow *>().size(), PluginManagerSheet::firstRows);
    // A row not built yet is null, even though its plug-in is loaded and selected.
    EXPECT_FALSE(shown->row(last));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->row(last) != nullptr; }, EventWaits::deadlineMs));
    // The broken plug-in adds no PluginManagerRow, so the total equals the number installed.
    EXPECT_EQ(shown->findChildren<PluginManagerRow *>().size(), count);
    // The selection was given when the sheet opened and has to be applied to a row built later.
    EXPECT_TRUE(shown->row(last)->isSelected());
    EXPECT_TRUE(shown->permissions());
    // The plug-ins that did not load stay below every installed one.
    QWidget *rows = shown->findChild<QWidget *>(u"pluginRows"_qs);
    // Forces the layout to place its widgets now; otherwise the positions compared below could be
    // out of date.
    rows->layout()->activate();
    const QLabel *heading = nullptr;
    for (const QLabel *label : rows->findChildren<QLabel *>())
        if (label->text() == u"Did Not Load"_qs)
            heading = label;
    ASSERT_TRUE(heading);
    EXPECT_GT(heading->y(), shown->row(last)->geometry().bottom());
}

} // namespace
