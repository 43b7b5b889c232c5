/*
 * Drives PluginHostServices the way a plugin's script would, with script values as QVariants, and
 * checks both what comes back and what reached the panels, the alerts, the clipboard, the store
 * and the disk. The fixture owns the action state and the set of lent handlers; a test changes
 * either one between calls and expects the next call to notice. The tests that lend handlers first
 * call without one to see the refusal, then lend the real PluginHostDialogs function wired to fake
 * presenters. Web import differs: its result arrives through a callback, so that test has to let
 * the event loop run.
 */
#include "Core/Plugins/PluginHostServices.h"

#include "Core/Plugins/PluginHostDialogs.h"
#include "Core/Plugins/PluginScriptArguments.h"
#include "Core/Plugins/PluginStore.h"
#include "Core/Plugins/PluginWebImport.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Window/FilePanelPresenter.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A valid QVariant holding nullptr, which the conversions treat as the script's null. A default
// QVariant() is undefined instead, and the tests depend on the two comparing unequal.
QVariant scriptNull()
{
    return QVariant::fromValue(nullptr);
}

// Answers the panels as a person would, and remembers what they showed.
class PluginHostPanels : public FilePanelPresenter {
public:
    // Left empty, it stands for a cancelled panel.
    std::optional<QUrl> saveAnswer;
    QList<QUrl> folderAnswer;
    QList<SavePanel> savePanels;
    // Panels are kept in call order, so an index or last() picks out the request a given call
    // made.
    QList<FolderPanel> folderPanels;

    QList<QUrl> chooseFilesToOpen(const OpenPanel &) override { return {}; }
    QList<QUrl> chooseFolders(const FolderPanel &panel) override
    {
        folderPanels.append(panel);
        return folderAnswer;
    }
    std::optional<QUrl> chooseSaveLocation(const SavePanel &panel) override
    {
        savePanels.append(panel);
        return saveAnswer;
    }
};

// Records each alert and returns 0 at once, so a failure can be reported without anything waiting
// for a click.
class PluginHostAlerts : public AlertPresenter {
public:
    QList<Alert> shown;
    int present(const Alert &alert) override
    {
        shown.append(alert);
        return 0;
    }
};

// The services are built once per test, yet the tests go on changing `state` and `lent`
// afterwards. The lambda reads `state` afresh on every call, and `lent` has to be seen live too,
// or a handler assigned later would never be found. `services` is declared last because its
// initialiser uses both.
class PluginHostServicesTest : public IsolatedTest {
protected:
    std::optional<PluginActionState> state = PluginActionState{u"Probe"_qs, true, u"Export"_qs};
    PluginHostHandlers lent;
    PluginHostServices services{[this] { return state; }, lent};
};

TEST_F(PluginHostServicesTest, ArgumentsAreConvertedAsTheScriptEngineDoes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Numbers follow the script's notation: 2^53 is written out in full, 1e21 switches to an
    // exponent, and negative zero loses its sign. A list is joined with commas and a null element
    // adds nothing, so {1.0, "b", null} ends in a bare comma.
    const std::pair<QVariant, QString> strings[] = {
        {u"text"_qs, u"text"_qs}, {1.0, u"1"_qs}, {0.5, u"0.5"_qs}, {-0.0, u"0"_qs},
        {9007199254740992.0, u"9007199254740992"_qs}, {1e21, u"1e+21"_qs}, {1.5e-7, u"1.5e-7"_qs},
        {0.000001, u"0.000001"_qs}, {-123.25, u"-123.25"_qs}, {nan, u"NaN"_qs}, {true, u"true"_qs},
        {QVariant(), u"undefined"_qs}, {scriptNull(), u"null"_qs}, {QVariantMap{{u"a"_qs, 1}}, u"[object Object]"_qs},
        {QVariantList{1.0, u"b"_qs, scriptNull()}, u"1,b,"_qs},
    };
    for (const auto &[value, text] : strings)
        EXPECT_EQ(PluginScriptArguments::string(value), text) << text.toStdString();
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3. NaN, undefined, null and text
    // that is no number give 0, while values beyond the range of qint64 stop at its ends: 1e300
    // becomes the maximum.
    const std::pair<QVariant, qint64> integers[] = {
        {2.9, 2}, {-2.9, -2}, {nan, 0}, {QVariant(), 0}, {scriptNull(), 0}, {u" 12 "_qs, 12}, {u"x"_qs, 0},
        {true, 1}, {9007199254740992.0, 9007199254740992}, {1e300, std::numeric_limits<qint64>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<qint64>::min()},
    };
    for (const auto &[value, integer] : integers)
        EXPECT_EQ(PluginScriptArguments::integer(value), integer) << value.toString().toStdString();
}

TEST_F(PluginHostServicesTest, TheStoreMethodsGoToThePluginsStore)
{
    // Without a store, setting reports a message, reading gives undefined, the key list is empty
    // and removing does nothing.
    EXPECT_EQ(services.storeSet(u"k"_qs, u"v"_qs), QVariant(u"This build cannot store plugin data."_qs));
    EXPECT_EQ(services.storeGet(u"k"_qs), QVariant()) << "nothing, not null";
    EXPECT_EQ(services.storeKeys(), QVariant(QStringList()));
    services.storeRemove(u"k"_qs);

    lent.store = PluginStore::shared(u"com.example.probe"_qs, pathFor(u"PluginData"_qs));
    // Undefined is the sign of success here; a refusal would come back as a string.
    EXPECT_EQ(services.storeSet(u"a"_qs, u"1"_qs), QVariant());
    EXPECT_EQ(services.storeSet(u"B"_qs, 12.0), QVariant());
    EXPECT_EQ(services.storeGet(u"missing"_qs), QVariant());
    EXPECT_EQ(services.storeGet(u"B"_qs), QVariant(u"12"_qs));
    // Keys come back sorted by character code and not by insertion: "B" (0x42) precedes "a" (0x61)
    // although "a" was stored first.
    EXPECT_EQ(services.storeKeys(), QVariant(QStringList{u"B"_qs, u"a"_qs}));
    // One character over the limit. Only the type of the answer is checked, which leaves the
    // wording of the refusal free.
    const QString tooLong(PluginStore::largestKey + 1, u'k');
    EXPECT_EQ(services.storeSet(tooLong, u"v"_qs).typeId(), QMetaType::QString) << "a refusal is returned, not thrown";
    services.storeRemove(u"a"_qs);
    EXPECT_EQ(services.storeKeys(), QVariant(QStringList{u"B"_qs}));
}

TEST_F(PluginHostServicesTest, TheClipboardTakesTheText)
{
    // The missing handler is an error in the PluginCallResult, unlike storeSet(), which returns
    // its message as an ordinary value.
    EXPECT_EQ(services.copyToClipboard(u"x"_qs), PluginCallResult(std::unexpected(u"This build cannot use the pasteboard."_qs)));
    lent.clipboard = PluginHostDialogs::copyToClipboard;
    EXPECT_EQ(services.copyToClipboard(u"copied"_qs), PluginCallResult(true));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"copied"_qs);
}

TEST_F(PluginHostServicesTest, ExportTakesAFileNameAndWritesWhereTheUserChooses)
{
    // The empty map would be acceptable options, so the missing handler is the only reason for
    // this refusal.
    EXPECT_EQ(services.exportFile(QVariantMap()), PluginCallResult(std::unexpected(u"This build cannot export files."_qs)));
    PluginHostPanels panels;
    PluginHostAlerts alerts;
    // Holds references to the two locals above, while `lent` outlives them as a fixture member;
    // the handler may only be called within this test body.
    lent.exportFile = [&](const QString &name, const QString &text) {
        return PluginHostDialogs::exportText(panels, alerts, name, text, u"Probe"_qs);
    };
    const QString notAPath = u"exportFile() takes a file name, not a path."_qs;
    // Anything but a map is refused, an empty list included. As a name, "." and ".." are turned
    // away just like text with a slash, since they too are paths.
    const std::pair<QVariant, PluginCallResult> refusals[] = {
        {u"a.txt"_qs, std::unexpected(u"exportFile() needs an object like {name, text}."_qs)},
        {QVariantList(), std::unexpected(u"exportFile() needs an object like {name, text}."_qs)},
        {QVariantMap{{u"name"_qs, u"a/b.txt"_qs}}, std::unexpected(notAPath)},
        {QVariantMap{{u"name"_qs, u".."_qs}}, std::unexpected(notAPath)},
        {QVariantMap{{u"name"_qs, u"."_qs}}, std::unexpected(notAPath)},
    };
    for (const auto &[options, refusal] : refusals)
        EXPECT_EQ(services.exportFile(options), refusal);
    // The arguments are checked before any panel is shown, so none of the refusals above may have
    // reached the user.
    EXPECT_TRUE(panels.savePanels.isEmpty());

    const QString target = pathFor(u"out/chosen.md"_qs);
    // The export does not create parent folders, as the case with a missing folder below shows, so
    // this one has to exist first.
    QDir().mkpath(pathFor(u"out"_qs));
    panels.saveAnswer = QUrl::fromLocalFile(target);
    // Without a name the panel suggests "Untitled.txt". The text goes out as UTF-8 with no byte
    // order mark, so é becomes the two bytes c3 a9.
    EXPECT_EQ(services.exportFile(QVariantMap{{u"text"_qs, u"é\n"_qs}}), PluginCallResult(true));
    EXPECT_EQ(panels.savePanels.last(),
              FilePanelPresenter::SavePanel(u"Untitled.txt"_qs, std::nullopt, u"Save this from “Probe”."_qs));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("\xc3\xa9\n"));

    // Name and text pass through the script's string conversion, so 42.0 is suggested as "42" and
    // not "42.0".
    EXPECT_EQ(services.exportFile(QVariantMap{{u"name"_qs, 42.0}, {u"text"_qs, 7.0}}), PluginCallResult(true));
    EXPECT_EQ(panels.savePanels.last().suggestedName, u"42"_qs);

    // The parent folder is absent, so writing fails. The script just gets false, and the reason
    // goes to the user in one alert.
    panels.saveAnswer = QUrl::fromLocalFile(pathFor(u"missing/folder/x.txt"_qs));
    EXPECT_EQ(services.exportFile(QVariantMap{{u"name"_qs, u"x.txt"_qs}}), PluginCallResult(false));
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, u"Could not save “x.txt”."_qs);
    EXPECT_FALSE(alerts.shown[0].informativeText.isEmpty());

    // Cancelling gives the same false as a failed write; only the unchanged alert count tells them
    // apart.
    panels.saveAnswer.reset();
    EXPECT_EQ(services.exportFile(QVariantMap{{u"name"_qs, u"y.txt"_qs}}), PluginCallResult(false));
    EXPECT_EQ(alerts.shown.size(), 1) << "cancelling is no failure";
}

TEST_F(PluginHostServicesTest, AFolderIsChosenOnlyDuringAUserAction)
{
    PluginHostPanels panels;
    const QString refusal = u"chooseFolder() must be called directly from a user action."_qs;
    // No folder handler is lent yet, but the refusal is about the user action: that check comes
    // first. Having no state at all counts as being outside an action.
    state->isHandlingUserAction = false;
    EXPECT_EQ(services.chooseFolder(QVariantMap()), PluginCallResult(std::unexpected(refusal)));
    state.reset();
    EXPECT_EQ(services.chooseFolder(QVariantMap()), PluginCallResult(std::unexpected(refusal)));
    state = PluginActionState{u"Probe"_qs, true, std::nullopt};
    EXPECT_EQ(services.chooseFolder(QVariantMap()), PluginCallResult(std::unexpected(u"This build cannot choose folders."_qs)));

    lent.chooseFolder = [&](const QString &message) { return PluginHostDialogs::chooseFolder(panels, message, u"Probe"_qs); };
    // A message that is not a string is ignored and not converted, so 5.0 gives the default
    // wording. The panel answers with no folder, which reaches the script as empty text and not as
    // an error.
    EXPECT_EQ(services.chooseFolder(QVariantMap{{u"message"_qs, 5.0}}), PluginCallResult(u""_qs));
    ASSERT_EQ(panels.folderPanels.size(), 1);
    EXPECT_EQ(panels.folderPanels[0].message, u"Choose a folder for “Probe”."_qs);
    EXPECT_EQ(panels.folderPanels[0].prompt, u"Choose"_qs);
    EXPECT_TRUE(panels.folderPanels[0].showsMessage);
    EXPECT_FALSE(panels.folderPanels[0].allowsMultipleSelection);

    panels.folderAnswer = {QUrl::fromLocalFile(pathFor(u"chosen"_qs))};
    EXPECT_EQ(services.chooseFolder(QVariantMap{{u"message"_qs, u"Where do exports go?"_qs}}),
              PluginCallResult(pathFor(u"chosen"_qs)));
    // The plugin's own text comes first and the host adds who is asking, so the panel names the
    // plugin whatever message was passed.
    EXPECT_EQ(panels.folderPanels[1].message, u"Where do exports go?\n\nAsked by “Probe”."_qs);
    // Undefined options work like an empty map and bring back the default message.
    EXPECT_EQ(services.chooseFolder(QVariant()), PluginCallResult(pathFor(u"chosen"_qs)));
    EXPECT_EQ(panels.folderPanels[2].message, u"Choose a folder for “Probe”."_qs);
}

TEST_F(PluginHostServicesTest, AWebImportSettlesOnALaterTurn)
{
    using Started = std::optional<std::expected<void, QString>>;
    state->isHandlingUserAction = false;
    // The return value has three forms: an error when refused, nothing when there is no action
    // state, and an empty success once the import has started. The callbacks call FAIL() because
    // an import that never started must not settle.
    EXPECT_EQ(services.importWebPage([](const QVariant &) { FAIL(); }),
              Started(std::unexpected(u"importWebPage() must be called directly from a user action."_qs)));
    state.reset();
    EXPECT_EQ(services.importWebPage([](const QVariant &) { FAIL(); }), Started());

    state = PluginActionState{u"Probe"_qs, true, std::nullopt};
    std::optional<QVariant> settled;
    EXPECT_EQ(services.importWebPage([&](const QVariant &page) { settled = page; }), Started(std::expected<void, QString>()));
    // Nothing has run the event loop since the call, so a value here would mean the callback ran
    // inside importWebPage(). qWaitFor() below processes events until it arrives.
    EXPECT_FALSE(settled) << "the promise is returned before the window opens";
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.has_value(); }, EventWaits::deadlineMs));
    EXPECT_EQ(*settled, scriptNull()) << "without an import window the page is null at once";

    QString askedFor;
    // This presenter completes at once, inside its own call. It is set on the class and not on
    // `services`, and it refers to a local, so it is cleared again before the test ends.
    PluginWebImport::setPresenter([&](const QString &pluginName, PluginWebImport::Completion completion) {
        askedFor = pluginName;
        completion(QVariantMap{{u"title"_qs, u"T"_qs}});
    });
    // The first import left a value here; without the reset the next wait would end immediately on
    // the old result.
    settled.reset();
    services.importWebPage([&](const QVariant &page) { settled = page; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.has_value(); }, EventWaits::deadlineMs));
    PluginWebImport::setPresenter({});
    EXPECT_EQ(askedFor, u"Probe"_qs);
    EXPECT_EQ(*settled, QVariant(QVariantMap{{u"title"_qs, u"T"_qs}}));
}

} // namespace
