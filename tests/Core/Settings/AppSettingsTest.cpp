/*
 * Pins how the application's settings are loaded, defaulted, written back and resolved into fonts,
 * themes, tab width, proxy paths and recent lists. One table of keys and stored-form defaults
 * drives the checks on a fresh store, and the same key strings serve as property names, so a value
 * can be compared both as the store holds it and as the user defaults keep it. The fixture resets
 * the shared store around each test. A simulated launch puts values in the user defaults, drops
 * the shared store and lets the next access load them. Raw stored values are often kept as they
 * are and limited only where they are used, so tests look at both sides.
 */
#include "Core/Settings/AppSettings.h"

#include "Core/FileAccess/BookmarkStore.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserDefaultsValue.h"
#include "support/IsolatedTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStyle>

#include <cmath>
#include <limits>

namespace {

// Every persisted setting: its key and the value a first assignment writes for it when nothing
// was stored, in the form it is stored in.
const std::vector<std::pair<QString, QVariant>> persistedDefaults{
    {"appearance", QString("system")},
    {"lightThemeID", QString("paper-light")},
    {"darkThemeID", QString("midnight-dark")},
    // The desktop's monospace family: the tests' fontconfig offers DejaVu Sans Mono alone.
    {"fontName", QString("DejaVu Sans Mono")},
    {"fontSize", 13.0},
    {"showLineNumbers", true},
    {"wordWrap", false},
    {"showInvisibles", false},
    {"showIndentGuides", true},
    {"showWrapIndicators", false},
    {"virtualSpace", false},
    {"showDocumentMap", false},
    {"highlightCurrentLine", true},
    {"highlightMatchingBrackets", true},
    {"tabWidth", qint64(4)},
    {"insertSpacesForTabs", true},
    {"autoIndent", true},
    {"autoCloseBrackets", true},
    {"trimTrailingWhitespaceOnSave", false},
    {"spellCheckProse", false},
    {"completeWhileTyping", false},
    {"terminalFontSize", 12.0},
    {"terminalUsesMetalRenderer", false},
    {"terminalBetweenSidePanels", true},
    {"proxyFollowsTerminals", false},
    {"proxyExecutablePath", QString("")},
    {"proxyConfigPath", QString("")},
    {"agentTrust", QString("readOnly")},
    {"useFindDialog", false},
    {"simpleSidebar", false},
    {"showStatusBar", true},
    {"checksForUpdates", true},
    {"restoreSession", true},
    {"showWelcomeOnLaunch", true},
    {"confirmUnsavedOnQuit", false},
    {"recentFiles", QVariantList()},
    {"recentProjects", QVariantList()},
};

// A property's value in stored form: the two enumerations as their raw values.
QVariant stored(const AppSettings &settings, const char *name)
{
    // The lookup is by name at run time: a key that is not a property gives an invalid variant,
    // which then fails the comparison instead of the build.
    const QVariant value = settings.property(name);
    // The property yields the enumeration itself, while the table and the user defaults hold its
    // text, such as "system" or "readOnly".
    if (value.metaType() == QMetaType::fromType<AppearanceMode>())
        return AppearanceModes::rawValue(value.value<AppearanceMode>());
    if (value.metaType() == QMetaType::fromType<AgentTrust>())
        return AgentTrusts::rawValue(value.value<AgentTrust>());
    // The table writes lists as QVariantList, so a string list is turned into that type before it
    // is compared.
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return QVariant(value.toList());
    return value;
}

// Puts the type name beside the text, because 13 held as an integer and 13 held as a double print
// alike. A list has no text form and shows as its type name alone.
std::string describe(const QVariant &value)
{
    return QStringLiteral("%1 %2")
        .arg(QString::fromLatin1(value.typeName()), value.toString())
        .toStdString();
}

class AppSettingsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so both resets run within what it
        // prepares.
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        BookmarkStore::resetSharedForTesting();
        // Has to be in place before the store is first used, since loading it already makes one
        // such call.
        AppSettings::setProxyReconsiderForTesting([this] {
            ++reconsidered;
            // Reads the user defaults during the call, not after it, so a test can tell whether
            // the new value was written before the supervisor was asked.
            followsAtReconsider = defaults().object("proxyFollowsTerminals");
        });
    }

    void TearDown() override
    {
        AppSettings::resetSharedForTesting();
        BookmarkStore::resetSharedForTesting();
        // The callback holds a pointer to this fixture, which is destroyed after TearDown, so it
        // must not stay installed.
        AppSettings::setProxyReconsiderForTesting({});
        IsolatedTest::TearDown();
    }

    static UserDefaults &defaults() { return UserDefaults::standard(); }

    // The store as a launch makes it from what `values` leave in the user defaults.
    AppSettings &launchWith(const QVariantMap &values)
    {
        // Adds to what is already stored and removes nothing: an empty map relaunches on the
        // present contents, and a test that loops must clear keys it does not want carried over.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            defaults().set(it.value(), it.key());
        // Without the reset, shared() would hand back the store loaded earlier and the new values
        // would not be read. Use the returned reference from here on, not one taken before.
        AppSettings::resetSharedForTesting();
        return AppSettings::shared();
    }

    // Creates an empty file below the test's own folder, with its parent folders, and returns its
    // path. The check is an EXPECT because an ASSERT can only be used in a function that returns
    // void.
    QString existingFile(const QString &name) const
    {
        const QString path = pathFor(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Calls seen so far in this test. Loading the store counts as one, and so does each relaunch.
    int reconsidered = 0;
    // Invalid until the first call, and also when the key was not stored at the time of the call.
    QVariant followsAtReconsider;
};

TEST_F(AppSettingsTest, EmptyDefaultsGiveTheDefaultsAndWriteNothing)
{
    AppSettings &settings = AppSettings::shared();
    // Checked after the store exists, so it shows that loading by itself leaves no keys behind.
    EXPECT_TRUE(defaults().dictionaryRepresentation().isEmpty());
    for (const auto &[key, value] : persistedDefaults)
        EXPECT_TRUE(UserDefaultsValue::same(stored(settings, key.toLatin1()), value))
            << key.toStdString() << ": " << describe(stored(settings, key.toLatin1()));
    // This and the renderer note are not persisted, which is why they are missing from the table
    // and checked by hand.
    EXPECT_FALSE(settings.columnSelection());
    EXPECT_FALSE(settings.terminalRendererNote());
    // Subtracting the offset leaves out inherited properties. The 39 are the table's 37 keys plus
    // the two unstored settings, so a new property fails here until it is accounted for.
    EXPECT_EQ(settings.metaObject()->propertyCount() - settings.metaObject()->propertyOffset(),
              39);
}

// Pins that a single setter call writes the whole set of keys, not just its own.
TEST_F(AppSettingsTest, OneAssignmentRewritesEveryPersistedKey)
{
    AppSettings &settings = AppSettings::shared();
    // False is already the value held, so the writing is caused by the assignment and not by a
    // change.
    settings.setWordWrap(false);
    const QVariantMap written = defaults().dictionaryRepresentation();
    // Equal sizes together with the check of each key below rule out extra keys as well as missing
    // ones.
    EXPECT_EQ(written.size(), qsizetype(persistedDefaults.size()));
    for (const auto &[key, value] : persistedDefaults)
        EXPECT_TRUE(UserDefaultsValue::same(written.value(key), value))
            << key.toStdString() << ": " << describe(written.value(key));

    // And the written set reads back as the same settings.
    AppSettings &again = launchWith({});
    for (const auto &[key, value] : persistedDefaults)
        EXPECT_TRUE(UserDefaultsValue::same(stored(again, key.toLatin1()), value))
            << key.toStdString();
}

// The file keeps a whole size as an integer; writing it back as a double on the next assignment
// of any setting would write the file again after every launch, for nothing.
TEST_F(AppSettingsTest, WholeSizesReadBackFromTheFileAreNotWrittenAgain)
{
    // Fills the user defaults with the full set, which is then altered to look as if it had come
    // from the file.
    AppSettings::shared().setWordWrap(true);
    QVariantMap asTheFileHoldsThem = defaults().dictionaryRepresentation();
    asTheFileHoldsThem.insert(QStringLiteral("fontSize"), qint64(13));
    asTheFileHoldsThem.insert(QStringLiteral("terminalFontSize"), qint64(12));
    AppSettings &settings = launchWith(asTheFileHoldsThem);

    // Created after the launch, so the writes that launchWith makes are not counted.
    QSignalSpy written(&defaults(), &UserDefaults::changed);
    // Assigns the held value, which still goes through the full write. The integer 13 must count
    // as equal to the double 13.0 for no change to be reported.
    settings.setWordWrap(true);
    EXPECT_EQ(written.count(), 0);
    settings.setFontSize(14);
    // One change, not two: terminalFontSize is still the integer 12 and is left alone. This is an
    // ASSERT because the next line reads the first entry and needs it to exist.
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(0).toString(), QStringLiteral("fontSize"));
    EXPECT_EQ(defaults().doubleForKey(QStringLiteral("fontSize")), 14.0);
}

// Settings that live only in memory must still announce themselves through the general signal,
// once per assignment, without triggering the write that a persisted setting causes.
TEST_F(AppSettingsTest, UnstoredSettingsWriteNothing)
{
    AppSettings &settings = AppSettings::shared();
    QSignalSpy changed(&settings, &AppSettings::changed);
    settings.setColumnSelection(true);
    settings.setTerminalRendererNote(QStringLiteral("software"));
    EXPECT_TRUE(defaults().dictionaryRepresentation().isEmpty());
    EXPECT_EQ(changed.count(), 2);
}

// The setter does not compare with the old value before it signals, so listeners must cope with a
// notice that brings nothing new.
TEST_F(AppSettingsTest, AssigningTheHeldValueStillNotifies)
{
    AppSettings &settings = AppSettings::shared();
    QSignalSpy fontSize(&settings, &AppSettings::fontSizeChanged);
    settings.setFontSize(settings.fontSize());
    EXPECT_EQ(fontSize.count(), 1);
}

TEST_F(AppSettingsTest, ReadingRulesWithStoredValuesOfEveryKind)
{
    const QString reachable = existingFile("files/a.txt");
    // Only a path: no file is created there, so the entry counts as unreachable.
    const QString gone = pathFor("files/gone.txt");
    const struct {
        const char *key;
        QVariant storedValue;
        QVariant expected;
    } rows[] = {
        // typed Booleans: only a Boolean, or a number that is exactly 0 or 1
        {"showLineNumbers", false, false},
        {"showLineNumbers", QString("NO"), true},
        {"showLineNumbers", qint64(0), false},
        {"showLineNumbers", qint64(2), true},
        {"showStatusBar", 1.5, true},
        // flags: the user defaults' Boolean reading
        {"wordWrap", false, false},
        {"wordWrap", QString("YES"), true},
        {"wordWrap", qint64(3), true},
        {"confirmUnsavedOnQuit", QString("no"), false},
        // typed numbers
        {"fontSize", QString("12"), 13.0},
        {"fontSize", qint64(14), 14.0},
        {"fontSize", true, 13.0},
        {"fontSize", 100.0, 100.0},
        {"terminalFontSize", QVariantList{qint64(1)}, 12.0},
        {"tabWidth", 8.5, qint64(4)},
        {"tabWidth", 8.0, qint64(8)},
        {"tabWidth", QString("8"), qint64(4)},
        {"tabWidth", qint64(0), qint64(0)},
        // texts
        {"appearance", QString("dark"), QString("dark")},
        {"appearance", QString("Dark"), QString("system")},
        {"appearance", qint64(1), QString("system")},
        {"agentTrust", QString("inherited"), QString("inherited")},
        {"agentTrust", QString("Inherited"), QString("readOnly")},
        {"fontName", qint64(12), QString("12")},
        {"fontName", QVariantList{QString("Menlo")}, QString("DejaVu Sans Mono")},
        {"proxyConfigPath", QString(" ~/cfg.yaml "), QString(" ~/cfg.yaml ")},
        // theme ids, checked against the kind of theme
        {"lightThemeID", QString("solarized-light"), QString("mist-light")},
        {"lightThemeID", QString("midnight-dark"), QString("paper-light")},
        {"lightThemeID", QString("no-such-theme"), QString("paper-light")},
        {"darkThemeID", QString("monokai"), QString("tide-dark")},
        {"darkThemeID", QString("mist-light"), QString("midnight-dark")},
        {"darkThemeID", qint64(7), QString("midnight-dark")},
        // lists: strings only, then only what can be reached
        {"recentFiles", QVariantList{reachable, gone}, QVariantList{reachable}},
        {"recentFiles", QVariantList{reachable, qint64(1)}, QVariantList()},
        {"recentProjects", QString("not a list"), QVariantList()},
    };
    // Each row is a launch with one stored key. A value of the wrong kind falls back to the
    // default: tabWidth 8.5 reads as 4, while 8.0 is whole and reads as 8. Being out of range is
    // no reason to fall back: fontSize 100 and tabWidth 0 are read as stored. One entry that is
    // not a string empties a whole list, whereas an unreachable path drops only itself.
    for (const auto &row : rows) {
        const AppSettings &settings = launchWith({{row.key, row.storedValue}});
        const QVariant read = stored(settings, row.key);
        EXPECT_TRUE(UserDefaultsValue::same(read, row.expected))
            << row.key << " stored as " << describe(row.storedValue) << " read as "
            << describe(read);
        // What was read is not written back.
        EXPECT_TRUE(UserDefaultsValue::same(defaults().object(QString::fromLatin1(row.key)),
                                            row.storedValue))
            << row.key;
        // Leaves the next row with nothing but its own key, since launchWith does not clear
        // earlier ones.
        defaults().removeObject(QString::fromLatin1(row.key));
    }
}

// Checks that the appearance picks between the two chosen themes, and that the application's
// palette and style follow along with the store's own answers.
TEST_F(AppSettingsTest, ThemeInForceFollowsTheAppearance)
{
    const struct {
        AppearanceMode appearance;
        const char *light;
        const char *dark;
        bool isDark;
        const char *theme;
    } rows[] = {
        {AppearanceMode::light, "mist-light", "plum-dark", false, "mist-light"},
        {AppearanceMode::dark, "mist-light", "plum-dark", true, "plum-dark"},
        {AppearanceMode::dark, "paper-light", "midnight-dark", true, "midnight-dark"},
    };
    // One store serves all the rows, so each row sets both themes. The last row puts back
    // paper-light and midnight-dark, which the checks after the loop rely on.
    AppSettings &settings = AppSettings::shared();
    for (const auto &row : rows) {
        settings.setLightThemeID(QString::fromLatin1(row.light));
        settings.setDarkThemeID(QString::fromLatin1(row.dark));
        settings.setAppearance(row.appearance);
        EXPECT_EQ(settings.resolvedIsDark(), row.isDark);
        EXPECT_EQ(settings.currentTheme().id, QLatin1String(row.theme));
        EXPECT_EQ(DesktopAppearance::isDarkPalette(QGuiApplication::palette()), row.isDark);
        EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
    }

    // Following the desktop: whatever it wants decides between the two themes.
    settings.setAppearance(AppearanceMode::system);
    // Asks the desktop instead of assuming light or dark, so the test holds under either.
    const bool desktopIsDark = DesktopAppearance::shared().systemIsDark();
    EXPECT_EQ(settings.resolvedIsDark(), desktopIsDark);
    EXPECT_EQ(settings.currentTheme().id,
              desktopIsDark ? QStringLiteral("midnight-dark") : QStringLiteral("paper-light"));
    EXPECT_EQ(DesktopAppearance::isDarkPalette(QGuiApplication::palette()), desktopIsDark);
}

// The editor size is kept within 7 to 48 and the terminal size within 7 to 36, with the limit
// applied to the sum: 13 - 100 gives -87 and ends at 7, and 100 - 1 gives 99 and ends at 48. NaN
// compares false with both limits, so a plain clamp would let it through; here it must end at 7.
TEST_F(AppSettingsTest, ZoomStaysWithinItsRange)
{
    const struct {
        bool terminal;
        double from;
        double delta;
        double expected;
    } rows[] = {
        {false, 48.0, 1.0, 48.0},
        {false, 13.0, -100.0, 7.0},
        {false, 100.0, -1.0, 48.0},
        {false, 13.0, 1.5, 14.5},
        {false, 13.0, std::numeric_limits<double>::quiet_NaN(), 7.0},
        {true, 36.0, 1.0, 36.0},
        {true, 12.0, -10.0, 7.0},
    };
    for (const auto &row : rows) {
        // The starting size is stored and loaded, because loading does not limit it. That is how
        // the row starting at 100 gets its out-of-range start.
        AppSettings &settings =
            launchWith({{row.terminal ? "terminalFontSize" : "fontSize", row.from}});
        if (row.terminal)
            settings.zoomTerminal(row.delta);
        else
            settings.zoom(row.delta);
        const char *key = row.terminal ? "terminalFontSize" : "fontSize";
        EXPECT_EQ(settings.property(key).toDouble(), row.expected) << row.from << row.delta;
        // The limited size is what gets stored, so the next launch starts within the range.
        EXPECT_EQ(defaults().doubleForKey(QString::fromLatin1(key)), row.expected);
    }
}

TEST_F(AppSettingsTest, FollowingTerminalsAsksTheProxySupervisorAfterWriting)
{
    AppSettings &settings = AppSettings::shared();
    EXPECT_EQ(reconsidered, 1); // once while loading, before the supervisor has settings

    // A path setting is written at once but does not ask the supervisor again; the count stays
    // where loading left it.
    settings.setProxyExecutablePath(QStringLiteral("/opt/proxy"));
    EXPECT_EQ(reconsidered, 1);
    EXPECT_EQ(defaults().stringForKey("proxyExecutablePath"), QStringLiteral("/opt/proxy"));

    settings.setProxyFollowsTerminals(true);
    EXPECT_EQ(reconsidered, 2);
    // The callback found true already stored, which proves the order: write first, then ask.
    EXPECT_TRUE(UserDefaultsValue::same(followsAtReconsider, true));
}

TEST_F(AppSettingsTest, ProxySettingsResolveThePathPreferences)
{
    AppSettings &settings = AppSettings::shared();
    const QString home = QDir::homePath();
    const QString folder = home + "/.local/share/EasyCLIProxyAPI/cpa-core";

    // Both paths are still empty here, so each resolves to its default file in the folder above.
    ProxySupervisor::Settings resolved = settings.proxySupervisorSettings();
    EXPECT_FALSE(resolved.followsTerminals);
    EXPECT_EQ(resolved.configuration.executable, QUrl::fromLocalFile(folder + "/cli-proxy-api"));
    EXPECT_EQ(resolved.configuration.config, QUrl::fromLocalFile(folder + "/config.yaml"));

    settings.setProxyFollowsTerminals(true);
    // Spaces and tabs around the path are dropped before the tilde is expanded to the home folder;
    // with them in place the tilde would not be the first character.
    settings.setProxyExecutablePath(QStringLiteral(" \t~/bin/proxy\t"));
    // Nothing but white space counts as empty, so the default configuration file is used.
    settings.setProxyConfigPath(QStringLiteral("\t "));
    resolved = settings.proxySupervisorSettings();
    EXPECT_TRUE(resolved.followsTerminals);
    EXPECT_EQ(resolved.configuration.executable, QUrl::fromLocalFile(home + "/bin/proxy"));
    EXPECT_EQ(resolved.configuration.config, QUrl::fromLocalFile(folder + "/config.yaml"));
}

// An unusable family or size must still give a usable font. The limits apply when the font is
// made, not when the setting is read: a stored 0 stays 0 in fontSize() but gives a 7 point editor
// font, and a stored terminal size of 100 gives 36 points.
TEST_F(AppSettingsTest, FontsFallBackAndStayUsableWhateverWasStored)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const struct {
        const char *fontName;
        double fontSize;
        double terminalFontSize;
        double editorPoints;
        double terminalPoints;
    } rows[] = {
        {"No Such Family Anywhere", 13.0, 12.0, 13.0, 12.0},
        {"No Such Family Anywhere", 0.0, 100.0, 7.0, 36.0},
        {"No Such Family Anywhere", 100.0, -3.0, 48.0, 7.0},
    };
    for (const auto &row : rows) {
        AppSettings &settings = launchWith({{"fontName", QString::fromLatin1(row.fontName)},
                                            {"fontSize", row.fontSize},
                                            {"terminalFontSize", row.terminalFontSize}});
        EXPECT_EQ(settings.fontSize(), row.fontSize); // used as stored
        EXPECT_EQ(settings.editorFont().family(), fixed.family());
        EXPECT_EQ(settings.editorFont().pointSizeF(), row.editorPoints);
        EXPECT_EQ(settings.editorFont().weight(), QFont::Normal);
        EXPECT_EQ(settings.terminalFont().pointSizeF(), row.terminalPoints);
    }

    // Looks for a family other than the fallback; otherwise a font that ignored the stored name
    // would pass as well. Names with a bracket are passed over, because Qt adds the foundry that
    // way when several offer the same family.
    QString installed;
    for (const QString &family : QFontDatabase::families())
        if (!family.contains('[') && family != fixed.family())
            installed = family;
    // Skipping ends the test here, after the fallback rows above have already been checked.
    if (installed.isEmpty())
        GTEST_SKIP() << "no second font family installed";
    AppSettings &settings = launchWith({{"fontName", installed}, {"fontSize", 13.0}});
    EXPECT_EQ(settings.editorFont().family(), installed);
    EXPECT_EQ(settings.editorFont().pointSizeF(), 13.0);
}

TEST_F(AppSettingsTest, AFreshStoreStartsWithTheDesktopsMonospaceFamilyByName)
{
    // QFontInfo reports the family that was actually matched, where the requested font may carry
    // just an alias such as "monospace".
    const QString desktopFamily = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    EXPECT_EQ(desktopFamily, QStringLiteral("DejaVu Sans Mono"));
    const AppSettings &settings = AppSettings::shared();
    EXPECT_EQ(settings.fontName(), desktopFamily);
    EXPECT_EQ(AppSettings::defaultFontName(), desktopFamily);
    // The default has to be a name the font database lists, not an alias.
    EXPECT_TRUE(QFontDatabase::families().contains(settings.fontName()));
    EXPECT_EQ(settings.editorFont().family(), desktopFamily);
}

// The fallback affects the font that is made, not the setting: the stored name survives, and the
// stored size of 15 is still applied to the substitute family.
TEST_F(AppSettingsTest, AStoredFamilyFromAnotherSystemIsKeptAndFallsBack)
{
    const AppSettings &settings = launchWith({{"fontName", QString("Menlo")}, {"fontSize", 15.0}});
    EXPECT_EQ(settings.fontName(), QStringLiteral("Menlo"));
    EXPECT_EQ(settings.editorFont().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(settings.editorFont().pointSizeF(), 15.0);
}

TEST_F(AppSettingsTest, TabWidthInUseStaysWithinOneToSixteen)
{
    const std::pair<qint64, int> rows[] = {{0, 1}, {-4, 1}, {1, 1}, {4, 4}, {16, 16}, {1000, 16}};
    // Inside this loop the name stored is the row's number and hides the helper function of that
    // name.
    for (const auto &[stored, inUse] : rows) {
        const AppSettings &settings = launchWith({{"tabWidth", stored}});
        // The setting keeps the raw number and effectiveTabWidth() limits it: 1000 stays 1000 here
        // but is used as 16, and -4 is used as 1.
        EXPECT_EQ(settings.tabWidth(), stored);
        EXPECT_EQ(settings.effectiveTabWidth(), inUse) << stored;
    }
}

TEST_F(AppSettingsTest, RecentFilesPromoteAndFollowMovesAndDeletions)
{
    AppSettings &settings = AppSettings::shared();
    const QString a = existingFile("p/a.txt");
    const QString b = existingFile("p/b.txt");
    const QString c = existingFile("p/c.txt");
    // Each noted file goes to the front, so a, b, c ends up as c, b, a.
    for (const QString &path : {a, b, c})
        settings.noteRecentFile(QUrl::fromLocalFile(path));
    EXPECT_EQ(settings.recentFiles(), QStringList({c, b, a}));
    // A file already in the list is moved to the front, not entered twice: c, b, a becomes a, c,
    // b.
    settings.noteRecentFile(QUrl::fromLocalFile(a));
    EXPECT_EQ(settings.recentFiles(), QStringList({a, c, b}));
    EXPECT_EQ(defaults().stringArrayForKey("recentFiles"), QStringList({a, c, b}));

    // Moves and deletions rewrite both lists, and are not tested for reachability.
    const QString root = pathFor("p");
    // The second project's path begins with the same characters as the folder but is a sibling of
    // it. It must survive both steps, so matching has to respect whole path components.
    settings.setRecentProjects({root, root + "c", "/elsewhere"});
    // The old location is given in an untidy form and must still match the tidy entries. Nothing
    // is renamed on disk, so the new paths name files that do not exist.
    settings.noteItemMoved(QUrl::fromLocalFile(root + "/./"), QUrl::fromLocalFile(root + "2"));
    EXPECT_EQ(settings.recentFiles(),
              QStringList({root + "2/a.txt", root + "2/c.txt", root + "2/b.txt"}));
    EXPECT_EQ(settings.recentProjects(), QStringList({root + "2", root + "c", "/elsewhere"}));
    // Removes the folder's own project entry and the files below it, under the names they got from
    // the move.
    settings.noteItemDeleted(QUrl::fromLocalFile(root + "2"));
    EXPECT_TRUE(settings.recentFiles().isEmpty());
    EXPECT_EQ(settings.recentProjects(), QStringList({root + "c", "/elsewhere"}));
    EXPECT_EQ(defaults().stringArrayForKey("recentProjects"),
              QStringList({root + "c", "/elsewhere"}));
}

TEST_F(AppSettingsTest, NotingARecentFileTestsTheOthersOffTheMainThread)
{
    AppSettings &settings = AppSettings::shared();
    const QString gone = existingFile("r/gone.txt");
    const QString kept = existingFile("r/kept.txt");
    settings.setRecentFiles({kept, gone});
    // Deleted only after the list was set, so the entry is in the list when the next file is
    // noted.
    QFile::remove(gone);
    const QString fresh = existingFile("r/new.txt");
    settings.noteRecentFile(QUrl::fromLocalFile(fresh));
    EXPECT_EQ(settings.recentFiles(), QStringList({fresh, kept, gone})) << "promoted at once, tested later";
    // Waiting this way keeps the event loop running, which lets the result of the background test
    // reach the store. It gives up after 5000 milliseconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.recentFiles() == QStringList({fresh, kept}); }, 5000))
        << settings.recentFiles().join(", ").toStdString();
}

TEST_F(AppSettingsTest, PromotionKeepsFifteenReachableEntries)
{
    QStringList list;
    // Fills the list to the limit of 15, so one more entry has to push one out.
    for (int i = 0; i < 15; ++i)
        list.append(existingFile(QStringLiteral("many/%1.txt").arg(i)));
    const QString fresh = pathFor("many/new.txt"); // not tested for reachability itself
    const QStringList promoted = AppSettings::promoting(QUrl::fromLocalFile(fresh), list, 15);
    // The new path plus the first 14 old ones make 15; the last, 14.txt, falls off.
    EXPECT_EQ(promoted, QStringList{fresh} + list.mid(0, 14));

    QFile::remove(list.at(3));
    // The promoted file is already in the list and adds nothing, and the deleted one is dropped:
    // 15 - 1 = 14.
    EXPECT_EQ(AppSettings::promoting(QUrl::fromLocalFile(list.at(0)), list, 15).size(), 14);
}

} // namespace
