/*
 * Checks the Preferences window against the shared settings store in both directions: a value
 * written to the store has to show in its control, and using a control has to write the store.
 * Controls are found by object name, which for many of them is the key of their setting. The
 * helper assign writes a property and counts the store's change signals, which catches a control
 * that answers an update by writing again. The last two tests need no window and call static
 * functions with fixed input.
 */
#include "Views/Preferences/PreferencesView.h"

#include "Core/Settings/AppSettings.h"
#include "Editor/FreshSettingsTest.h"
#include "Views/Preferences/UpdateCheckRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

class PreferencesViewTest : public FreshSettingsTest {
protected:
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        // Built after the base class has set up, so that the window starts from the settings the
        // test starts from.
        view = std::make_unique<PreferencesView>(settings());
    }
    void TearDown() override
    {
        // The window goes first, so that it is no longer there to react when the base class takes
        // down its part.
        view.reset();
        FreshSettingsTest::TearDown();
    }
    static AppSettings &settings() { return AppSettings::shared(); }

    template <typename Control>
    Control *control(const char *name) const
    {
        auto *found = view->findChild<Control *>(QString::fromLatin1(name));
        // EXPECT_TRUE does not leave the function, so a missing control is reported by its name
        // and then returned as null.
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Sets `key` in the store and counts the store's changes: one, when the control that
    // shows it keeps its own signals to itself.
    static int assign(const char *key, const QVariant &value)
    {
        // The spy has to exist before the write, as it counts just the signals sent during its
        // life. A key that is no declared property would become a dynamic one in setProperty() and
        // give a count of zero.
        QSignalSpy changes(&settings(), &AppSettings::changed);
        settings().setProperty(key, value);
        return int(changes.count());
    }

    std::unique_ptr<PreferencesView> view;
};

// Every checkbox of the window, by the key of the setting it is bound to.
const char *const toggles[] = {
    "useFindDialog",      "simpleSidebar",         "insertSpacesForTabs",  "autoIndent",
    "autoCloseBrackets",  "highlightMatchingBrackets", "highlightCurrentLine", "showIndentGuides",
    "showDocumentMap",    "showLineNumbers",       "showInvisibles",       "wordWrap",
    "showWrapIndicators", "virtualSpace",          "completeWhileTyping",  "spellCheckProse",
    "showWelcomeOnLaunch", "restoreSession",       "checksForUpdates",     "confirmUnsavedOnQuit",
    "trimTrailingWhitespaceOnSave", "showStatusBar", "terminalUsesMetalRenderer", "terminalBetweenSidePanels",
    "proxyFollowsTerminals",
};

// Goes both ways for each key, from whatever value is stored at the start. If that is false, true
// is written to the store and must show in the box, then the box is cleared and false must be
// stored again.
TEST_F(PreferencesViewTest, EveryToggleRoundTripsToItsSetting)
{
    for (const char *key : toggles) {
        SCOPED_TRACE(key);
        auto *box = control<QCheckBox>(key);
        ASSERT_TRUE(box);
        const bool stored = settings().property(key).toBool();
        EXPECT_EQ(box->isChecked(), stored);
        EXPECT_EQ(assign(key, !stored), 1);
        EXPECT_EQ(box->isChecked(), !stored);
        // setChecked() signals just when the state changes, which it does here because the
        // assignment above has flipped the box.
        box->setChecked(stored);
        EXPECT_EQ(settings().property(key).toBool(), stored);
    }
}

TEST_F(PreferencesViewTest, PickersShowTheValueAndStoreTheChoice)
{
    for (const char *key : {"lightThemeID", "darkThemeID", "fontName"}) {
        SCOPED_TRACE(key);
        auto *box = control<QComboBox>(key);
        ASSERT_TRUE(box);
        ASSERT_GT(box->count(), 0);
        // The item data is the form that is stored, so the choices are compared by it and not by
        // the text shown.
        const QString last = box->itemData(box->count() - 1).toString();
        EXPECT_EQ(assign(key, last), 1);
        EXPECT_EQ(box->currentIndex(), box->count() - 1);
        box->setCurrentIndex(0);
        EXPECT_EQ(settings().property(key).toString(), box->itemData(0).toString());
        // A value that is no choice shows none, and stays stored.
        EXPECT_EQ(assign(key, QStringLiteral("No Such Thing")), 1);
        // An index of -1 is how QComboBox says that nothing is selected. Losing the selection must
        // not write to the store, or the unknown name would be overwritten; the count of one above
        // and the check below hold it to that.
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(settings().property(key).toString(), QStringLiteral("No Such Thing"));
    }
}

TEST_F(PreferencesViewTest, TheSizeSliderKeepsToItsRangeWhileTheTextShowsTheTrueSize)
{
    auto *slider = control<QSlider>("fontSize");
    auto *text = control<QLabel>("fontSize.text");
    ASSERT_TRUE(slider && text);
    // 40 lies beyond the slider's end, so the slider rests at 32 while the text says 40. If the
    // slider wrote its own position back, the store would drop to 32 and the count would be more
    // than one.
    EXPECT_EQ(assign("fontSize", 40.0), 1);
    EXPECT_EQ(slider->value(), 32);
    EXPECT_EQ(text->text(), QStringLiteral("40 pt"));
    EXPECT_DOUBLE_EQ(settings().fontSize(), 40.0);
    // The text drops the fraction and does not round: 13.5 is shown as 13.
    settings().setFontSize(13.5);
    EXPECT_EQ(text->text(), QStringLiteral("13 pt"));
    slider->setValue(20);
    EXPECT_DOUBLE_EQ(settings().fontSize(), 20.0);
}

// The width runs from 1 to 16, and the button that would leave this range is disabled at either
// end.
TEST_F(PreferencesViewTest, TheTabWidthStepperMovesByOneWithinItsRange)
{
    auto *label = control<QLabel>("tabWidth");
    auto *up = control<QToolButton>("tabWidth.up");
    auto *down = control<QToolButton>("tabWidth.down");
    ASSERT_TRUE(label && up && down);
    settings().setTabWidth(15);
    EXPECT_EQ(label->text(), QStringLiteral("Tab width: 15"));
    up->click();
    EXPECT_EQ(settings().tabWidth(), 16);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_EQ(label->text(), QStringLiteral("Tab width: 16"));
    settings().setTabWidth(1);
    EXPECT_FALSE(down->isEnabled());
    // Up was disabled at 16 and has to be enabled again by the write of 1. click() does nothing on
    // a disabled button, so the width would otherwise stay at 1.
    up->click();
    EXPECT_EQ(settings().tabWidth(), 2);
}

TEST_F(PreferencesViewTest, TheAppearanceAndTrustChoicesRoundTrip)
{
    // The enum has to be wrapped by fromValue(), because assign() takes a QVariant.
    EXPECT_EQ(assign("appearance", QVariant::fromValue(AppearanceMode::dark)), 1);
    EXPECT_TRUE(control<QPushButton>("appearance.dark")->isChecked());
    control<QPushButton>("appearance.light")->click();
    EXPECT_EQ(settings().appearance(), AppearanceMode::light);
    control<QPushButton>("appearance.system")->click();
    EXPECT_EQ(settings().appearance(), AppearanceMode::system);

    auto *summary = control<QLabel>("agentTrust.summary");
    auto *detail = control<QLabel>("agentTrust.detail");
    EXPECT_EQ(assign("agentTrust", QVariant::fromValue(AgentTrust::inherited)), 1);
    EXPECT_TRUE(control<QRadioButton>("agentTrust.inherited")->isChecked());
    // The explanations follow the stored value, even when it was written from outside and no radio
    // button was clicked.
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral("The full tool set")));
    EXPECT_TRUE(detail->text().contains(QStringLiteral("the `claude` you run")));
    control<QRadioButton>("agentTrust.readOnly")->click();
    EXPECT_EQ(settings().agentTrust(), AgentTrust::readOnly);
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral("Reads files")));
}

TEST_F(PreferencesViewTest, APathIsStoredOnlyOnceEditingEnds)
{
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Both fields are on this tab, which has to be the current one for setFocus() to take effect.
    view->tabs()->setCurrentIndex(4);
    for (const char *key : {"proxyExecutablePath", "proxyConfigPath"}) {
        SCOPED_TRACE(key);
        auto *field = control<QLineEdit>(key);
        ASSERT_TRUE(field);
        EXPECT_FALSE(field->placeholderText().isEmpty());
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("~/bin/cli"));
        // Nine characters have been typed by now, and none of them may have reached the store.
        EXPECT_EQ(settings().property(key).toString(), QString());
        // Return makes QLineEdit send editingFinished(), which ends the edit without moving the
        // focus.
        QTest::keyClick(field, Qt::Key_Return);
        // The tilde is stored as typed; the path is not expanded on its way in.
        EXPECT_EQ(settings().property(key).toString(), QStringLiteral("~/bin/cli"));
        EXPECT_EQ(assign(key, QStringLiteral("/opt/proxy")), 1);
        EXPECT_EQ(field->text(), QStringLiteral("/opt/proxy"));
    }
}

// A row that does not apply is disabled, but its box still shows the stored value, so nothing is
// lost when it applies again.
TEST_F(PreferencesViewTest, DependentRowsFollowTheSettingTheyDependOn)
{
    auto *indicators = control<QCheckBox>("showWrapIndicators");
    auto *virtualSpace = control<QCheckBox>("virtualSpace");
    // Turned on first, to show that word wrap disables this box without clearing it. Wrap
    // indicators depend on word wrap the other way round.
    settings().setVirtualSpace(true);
    settings().setWordWrap(true);
    EXPECT_TRUE(indicators->isEnabled());
    EXPECT_FALSE(virtualSpace->isEnabled());
    EXPECT_TRUE(virtualSpace->isChecked());
    settings().setWordWrap(false);
    EXPECT_FALSE(indicators->isEnabled());
    EXPECT_TRUE(virtualSpace->isEnabled());

    auto *confirm = control<QCheckBox>("confirmUnsavedOnQuit");
    settings().setConfirmUnsavedOnQuit(true);
    settings().setRestoreSession(false);
    // Without a restored session the question is asked regardless of this setting, so the box is
    // disabled, and the tooltip gives the reason.
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_TRUE(confirm->isChecked());
    EXPECT_EQ(confirm->toolTip(), QStringLiteral("Always asked while open files are not remembered."));
    settings().setRestoreSession(true);
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(confirm->toolTip(), QStringLiteral("Off by default: unsaved tabs come back as they were."));
}

TEST_F(PreferencesViewTest, PresetsAndClearButtonsWriteTheirSettings)
{
    control<QPushButton>("preset.simple")->click();
    EXPECT_TRUE(settings().useFindDialog());
    EXPECT_TRUE(settings().simpleSidebar());
    EXPECT_TRUE(control<QCheckBox>("simpleSidebar")->isChecked());
    // Writes the same two settings as the first preset with opposite values, so it has to undo
    // what that one set.
    control<QPushButton>("preset.inWindow")->click();
    EXPECT_FALSE(settings().useFindDialog());
    EXPECT_FALSE(settings().simpleSidebar());

    settings().setRecentFiles({pathFor(QStringLiteral("a.txt"))});
    settings().setRecentProjects({pathFor(QStringLiteral("project"))});
    control<QPushButton>("clearRecentFiles")->click();
    EXPECT_TRUE(settings().recentFiles().isEmpty());
    // Clearing the files must leave the projects alone, so the one project is still there.
    EXPECT_EQ(settings().recentProjects().size(), 1);
    control<QPushButton>("clearRecentProjects")->click();
    EXPECT_TRUE(settings().recentProjects().isEmpty());
}

TEST_F(PreferencesViewTest, TheRendererNoteShowsOnlyWhileThereIsOne)
{
    // isVisible() also needs every parent to be visible. The window is shown and the tab made
    // current first, otherwise the note would count as invisible even when it has text.
    view->show();
    view->tabs()->setCurrentIndex(4);
    auto *note = control<QLabel>("terminalRendererNote");
    EXPECT_FALSE(note->isVisible());
    settings().setTerminalRendererNote(QStringLiteral("Fell back to drawing in software."));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Fell back to drawing in software."));
}

TEST_F(PreferencesViewTest, TheFontListOffersInstalledCandidatesInOrder)
{
    const QStringList offered = PreferencesView::monospacedFonts();
    ASSERT_FALSE(offered.isEmpty());
    const QStringList candidates = PreferencesView::fontCandidates();
    // Starting at -1 makes one comparison check two things. A family that is no candidate gets -1
    // from indexOf() and fails, and the others must have rising positions, which also rules out
    // duplicates.
    qsizetype last = -1;
    for (const QString &family : offered) {
        const qsizetype at = candidates.indexOf(family);
        EXPECT_GT(at, last) << family.toStdString();
        last = at;
    }
}

TEST_F(PreferencesViewTest, TheDefaultFontIsChosenByItsOwnName)
{
    // The tests' fontconfig offers DejaVu Sans Mono as the desktop's monospace family.
    EXPECT_EQ(settings().fontName(), QStringLiteral("DejaVu Sans Mono"));
    auto *font = control<QComboBox>("fontName");
    ASSERT_TRUE(font);
    EXPECT_GE(font->currentIndex(), 0);
    EXPECT_EQ(font->currentText(), QStringLiteral("DejaVu Sans Mono"));
    // The text and the data are the same plain name, so the default is an ordinary entry of the
    // list.
    EXPECT_EQ(font->currentData().toString(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_FALSE(font->currentText().contains(QStringLiteral("not installed")));
    EXPECT_TRUE(PreferencesView::monospacedFonts().contains(AppSettings::defaultFontName()));
}

// Hack is no candidate, so as the desktop's family it comes first, and the installed candidates
// follow in their own order, not in that of the installed list. Noto Sans Mono is a candidate and
// keeps its place after DejaVu Sans Mono, and Hack is then left out although it is installed. With
// nothing installed, the desktop's family is still offered.
TEST(PreferencesFontsTest, TheDesktopsFamilyIsOfferedBeforeTheCandidatesWhenItIsNoneOfThem)
{
    const QStringList installed{QStringLiteral("DejaVu Sans"), QStringLiteral("Hack"), QStringLiteral("Noto Sans Mono"),
                                QStringLiteral("DejaVu Sans Mono")};
    EXPECT_EQ(PreferencesView::monospacedFonts(QStringLiteral("Hack"), installed),
              QStringList({QStringLiteral("Hack"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono")}));
    EXPECT_EQ(PreferencesView::monospacedFonts(QStringLiteral("Noto Sans Mono"), installed),
              QStringList({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono")}));
    EXPECT_EQ(PreferencesView::monospacedFonts(QStringLiteral("Hack"), {}), QStringList({QStringLiteral("Hack")}));
}

TEST(UpdateCheckRowTest, TheLastCheckIsToldRelativeToNow)
{
    // A fixed moment in the afternoon, so that the result does not depend on the clock and three
    // hours earlier is still the same day.
    const QDateTime now(QDate(2026, 12, 17), QTime(15, 0));
    EXPECT_EQ(UpdateCheckRow::lastCheckText(std::nullopt, now), QStringLiteral("Not checked yet"));
    // The largest unit that fits is used: 8 days make one week, 40 days one month and 800 days two
    // years. A single day, week or month is put in words such as "yesterday", while one minute is
    // counted. A moment in the future is told too, as "tomorrow".
    const std::pair<QDateTime, const char *> cases[] = {
        {now.addSecs(-20), "Last checked now"},
        {now.addSecs(-60), "Last checked 1 minute ago"},
        {now.addSecs(-5 * 60), "Last checked 5 minutes ago"},
        {now.addSecs(-3 * 3600), "Last checked 3 hours ago"},
        {now.addDays(-1), "Last checked yesterday"},
        {now.addDays(-3), "Last checked 3 days ago"},
        {now.addDays(-8), "Last checked last week"},
        {now.addDays(-40), "Last checked last month"},
        {now.addDays(-800), "Last checked 2 years ago"},
        {now.addDays(1), "Last checked tomorrow"},
    };
    for (const auto &[moment, text] : cases)
        EXPECT_EQ(UpdateCheckRow::lastCheckText(moment, now), QString::fromUtf8(text));
}

} // namespace
