/*
 * Holds the application's preferences in memory, reads them from the user defaults once at
 * construction and writes the whole set back through persist(). load() runs the stored values
 * through the public setters, which hand them to assign() with the signal that belongs to each.
 * Sizes and tab widths are kept as given and brought into range only by the methods that use them,
 * such as editorFont() and effectiveTabWidth(). Setters for the appearance and the proxy also push
 * their result onward, to the desktop appearance and the proxy snapshot. Recent files change at
 * once on the main thread, while slow reachability tests run on a worker and are merged in later.
 */
#include "Core/Settings/AppSettings.h"

#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Settings/RecentItems.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <QGuiApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The one shared instance, held through a pointer so that resetSharedForTesting() can destroy it
// and a later shared() can build another.
std::unique_ptr<AppSettings> &sharedSettings()
{
    static std::unique_ptr<AppSettings> settings;
    return settings;
}

// Stands in for the proxy supervisor's reconsider() while it holds a function; empty until a test
// sets it.
std::function<void()> &reconsiderOverride()
{
    static std::function<void()> reconsider;
    return reconsider;
}

// Bool and Double are left out on purpose: the typed readers below handle each in its own way.
bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The "typed" rule: a stored value counts only when it is of the setting's kind, a number only
// when the setting's type holds it exactly. Otherwise the default stands.
bool typedBool(const UserDefaults &defaults, const QString &key, bool fallback)
{
    const QVariant value = defaults.object(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // A number counts as a flag only when it is exactly 0 or 1: a stored 1 or 1.0 gives true,
    // while 2 or 0.5 gives the fallback.
    if (isInteger(value) || value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == 0.0 || number == 1.0)
            return number == 1.0;
    }
    return fallback;
}

// A bool or a string gives the fallback even if it could be converted to a number.
double typedDouble(const UserDefaults &defaults, const QString &key, double fallback)
{
    const QVariant value = defaults.object(key);
    if (value.typeId() == QMetaType::Double)
        return value.toDouble();
    if (isInteger(value)) {
        // An integer is taken only if it survives the trip to double and back. 9007199254740993
        // (2^53 + 1) becomes 9007199254740992, so it gives the fallback; 14 comes back as 14 and
        // is used.
        const qint64 integer = value.toLongLong();
        const double number = static_cast<double>(integer);
        // 2^63 itself is out of qint64's range, so compare below it.
        if (number < 9223372036854775808.0 && static_cast<qint64>(number) == integer)
            return number;
    }
    return fallback;
}

qint64 typedInteger(const UserDefaults &defaults, const QString &key, qint64 fallback)
{
    const QVariant value = defaults.object(key);
    // An unsigned 64-bit value is not taken here; it is not a Double either, so it ends at the
    // fallback.
    if (isInteger(value) && value.typeId() != QMetaType::ULongLong)
        return value.toLongLong();
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        // A whole double such as 4.0 is read as 4, while 4.5, infinity and NaN give the fallback.
        // The lower bound is included because -2^63 is exact in both types; the upper one is not,
        // because 2^63 does not fit qint64 and casting it would be undefined.
        if (std::isfinite(number) && std::trunc(number) == number
            && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return static_cast<qint64>(number);
    }
    return fallback;
}

// Whether an entry of a recent list can still be reached. The tests run on worker threads, so
// the shared store is made here, on the main thread, over the main thread's user defaults.
RecentItems::Reachability reachability()
{
    BookmarkStore *store = &BookmarkStore::shared();
    return [store](const QString &path) { return store->isReachable(path); };
}

// Gives the ID back only when it names a known theme of the wanted kind. An unknown ID, or a dark
// theme stored for the light slot, is replaced by the default theme of that slot.
QString validThemeID(const QString &id, bool dark)
{
    const std::optional<Theme> theme = Theme::theme(id);
    if (theme && theme->isDark == dark)
        return theme->id;
    return dark ? Theme::defaultDark().id : Theme::defaultLight().id;
}

double clampedSize(double size, double maximum)
{
    // Every comparison with NaN is false, so max and min below would let it through unchanged;
    // infinities they do handle.
    if (std::isnan(size))
        return AppSettings::minimumFontSize;
    return std::min(std::max(size, AppSettings::minimumFontSize), maximum);
}

// Callers pass a size that has already been through clampedSize(), since the stored one may be out
// of range.
QFont fontNamed(const QString &family, double pointSize)
{
    // Qt would hand back a substitute for any name; only a family of exactly this name counts.
    if (QFontDatabase::families().contains(family)) {
        QFont font(family);
        font.setPointSizeF(pointSize);
        return font;
    }
    // A family that is not installed falls back to the desktop's fixed font, at the size asked for
    // and in normal weight whatever weight the desktop gives it.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

// True only for a GUI application: with no application object, or a plain QCoreApplication, the
// fonts and the desktop appearance must not be asked for.
bool applicationExists()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// Makes the instance on first use, over the standard user defaults. Main thread only, so the check
// and the creation need no lock.
AppSettings &AppSettings::shared()
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    auto &settings = sharedSettings();
    if (!settings) {
        settings.reset(new AppSettings(UserDefaults::standard()));
        // Registered again for each instance made, so one built after a reset is covered as well.
        UserDefaults::dropWithShared(&AppSettings::resetSharedForTesting);
    }
    return *settings;
}

// References handed out by shared() dangle after this; the next call to shared() reads the
// defaults afresh.
void AppSettings::resetSharedForTesting()
{
    sharedSettings().reset();
}

// Passing an empty function brings the real proxy supervisor back.
void AppSettings::setProxyReconsiderForTesting(std::function<void()> reconsider)
{
    reconsiderOverride() = std::move(reconsider);
}

AppSettings::AppSettings(UserDefaults &defaults)
    : m_defaults(defaults)
{
    load();
    // Cleared only after load() is done: until then persist() returns at once, so a half-read set
    // of values cannot overwrite the stored ones.
    m_isLoading = false;
    refreshProxySnapshot();
    applyAppearance();
    if (applicationExists())
        connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [this] {
            // While following the system, a change of the desktop turns currentTheme() over
            // although no setting has changed, so listeners must be told. With a forced light or
            // dark appearance the result stays the same and nothing is sent.
            if (m_appearance == AppearanceMode::system)
                emit changed();
        });
}

// Blocks until running reachability tests end. They are found as direct children because
// dropUnreachableRecentFilesLater() makes this object the parent of each watcher.
AppSettings::~AppSettings()
{
    // A test still running holds the bookmark store it was given; it ends within its budget.
    for (auto *test : findChildren<QFutureWatcher<QStringList> *>(Qt::FindDirectChildrenOnly))
        test->waitForFinished();
}

void AppSettings::load()
{
    const auto text = [this](const char *key) {
        return m_defaults.stringForKey(QString::fromLatin1(key));
    };
    // This reader takes no default, unlike `typed` below, which is given the member's present
    // value. A setting whose default is on therefore has to be read with `typed`.
    const auto flag = [this](const char *key) {
        return m_defaults.boolForKey(QString::fromLatin1(key));
    };
    const auto typed = [this](const char *key, bool fallback) {
        return typedBool(m_defaults, QString::fromLatin1(key), fallback);
    };
    // A missing list counts as empty. The reachability test runs here on the calling thread, not
    // on a worker as it does after a file is noted.
    const auto list = [this](const char *key) {
        const QStringList stored =
            m_defaults.stringArrayForKey(QString::fromLatin1(key)).value_or(QStringList());
        return RecentItems::keepingReachable(stored, reachability());
    };

    // An absent or unknown name means following the system.
    setAppearance(AppearanceModes::fromRawValue(text("appearance").value_or(QString()))
                      .value_or(AppearanceMode::system));
    setLightThemeID(
        validThemeID(text("lightThemeID").value_or(Theme::defaultLight().id), false));
    setDarkThemeID(validThemeID(text("darkThemeID").value_or(Theme::defaultDark().id), true));
    setFontName(text("fontName").value_or(defaultFontName()));
    // The member still holds its initial value here, so an entry of the wrong kind leaves the
    // default in place. The size is not clamped at this point; editorFont() does that.
    setFontSize(typedDouble(m_defaults, QStringLiteral("fontSize"), m_fontSize));
    setShowLineNumbers(typed("showLineNumbers", m_showLineNumbers));
    setWordWrap(flag("wordWrap"));
    setShowInvisibles(flag("showInvisibles"));
    setShowIndentGuides(typed("showIndentGuides", m_showIndentGuides));
    setShowWrapIndicators(typed("showWrapIndicators", m_showWrapIndicators));
    setVirtualSpace(typed("virtualSpace", m_virtualSpace));
    setShowDocumentMap(flag("showDocumentMap"));
    setHighlightCurrentLine(typed("highlightCurrentLine", m_highlightCurrentLine));
    setHighlightMatchingBrackets(typed("highlightMatchingBrackets", m_highlightMatchingBrackets));
    setTabWidth(typedInteger(m_defaults, QStringLiteral("tabWidth"), m_tabWidth));
    setInsertSpacesForTabs(typed("insertSpacesForTabs", m_insertSpacesForTabs));
    setAutoIndent(typed("autoIndent", m_autoIndent));
    setAutoCloseBrackets(typed("autoCloseBrackets", m_autoCloseBrackets));
    setTrimTrailingWhitespaceOnSave(flag("trimTrailingWhitespaceOnSave"));
    setSpellCheckProse(flag("spellCheckProse"));
    setCompleteWhileTyping(flag("completeWhileTyping"));
    setTerminalFontSize(typedDouble(m_defaults, QStringLiteral("terminalFontSize"),
                                    m_terminalFontSize));
    setTerminalUsesMetalRenderer(flag("terminalUsesMetalRenderer"));
    setTerminalBetweenSidePanels(typed("terminalBetweenSidePanels", m_terminalBetweenSidePanels));
    setProxyFollowsTerminals(flag("proxyFollowsTerminals"));
    setProxyExecutablePath(text("proxyExecutablePath").value_or(m_proxyExecutablePath));
    setProxyConfigPath(text("proxyConfigPath").value_or(m_proxyConfigPath));
    // Only the exact stored name of `inherited` grants it. A missing, misspelt or unknown value
    // ends as readOnly, the narrower choice.
    setAgentTrust(text("agentTrust") == AgentTrusts::rawValue(AgentTrust::inherited)
                      ? AgentTrust::inherited
                      : AgentTrust::readOnly);
    setUseFindDialog(flag("useFindDialog"));
    setSimpleSidebar(flag("simpleSidebar"));
    setShowStatusBar(typed("showStatusBar", m_showStatusBar));
    setChecksForUpdates(typed("checksForUpdates", m_checksForUpdates));
    setRestoreSession(typed("restoreSession", m_restoreSession));
    setShowWelcomeOnLaunch(typed("showWelcomeOnLaunch", m_showWelcomeOnLaunch));
    setConfirmUnsavedOnQuit(flag("confirmUnsavedOnQuit"));
    setRecentFiles(list("recentFiles"));
    setRecentProjects(list("recentProjects"));
}

// Writes every stored setting, not just the changed one. The keys must match those in load(), so a
// new setting needs a line in both. Column selection and the terminal renderer note are in neither
// and last only as long as this object.
void AppSettings::persist()
{
    if (m_isLoading)
        return;
    UserDefaults &d = m_defaults;
    d.setString(AppearanceModes::rawValue(m_appearance), QStringLiteral("appearance"));
    d.setString(m_lightThemeID, QStringLiteral("lightThemeID"));
    d.setString(m_darkThemeID, QStringLiteral("darkThemeID"));
    // The default family found by load() is written as well, so after the first save the name no
    // longer follows the desktop's fixed font.
    d.setString(m_fontName, QStringLiteral("fontName"));
    d.setNumber(m_fontSize, QStringLiteral("fontSize"));
    d.setBool(m_showLineNumbers, QStringLiteral("showLineNumbers"));
    d.setBool(m_wordWrap, QStringLiteral("wordWrap"));
    d.setBool(m_showInvisibles, QStringLiteral("showInvisibles"));
    d.setBool(m_showIndentGuides, QStringLiteral("showIndentGuides"));
    d.setBool(m_showWrapIndicators, QStringLiteral("showWrapIndicators"));
    d.setBool(m_virtualSpace, QStringLiteral("virtualSpace"));
    d.setBool(m_showDocumentMap, QStringLiteral("showDocumentMap"));
    d.setBool(m_highlightCurrentLine, QStringLiteral("highlightCurrentLine"));
    d.setBool(m_highlightMatchingBrackets, QStringLiteral("highlightMatchingBrackets"));
    d.setInteger(m_tabWidth, QStringLiteral("tabWidth"));
    d.setBool(m_insertSpacesForTabs, QStringLiteral("insertSpacesForTabs"));
    d.setBool(m_autoIndent, QStringLiteral("autoIndent"));
    d.setBool(m_autoCloseBrackets, QStringLiteral("autoCloseBrackets"));
    d.setBool(m_trimTrailingWhitespaceOnSave, QStringLiteral("trimTrailingWhitespaceOnSave"));
    d.setBool(m_spellCheckProse, QStringLiteral("spellCheckProse"));
    d.setBool(m_completeWhileTyping, QStringLiteral("completeWhileTyping"));
    d.setNumber(m_terminalFontSize, QStringLiteral("terminalFontSize"));
    d.setBool(m_terminalUsesMetalRenderer, QStringLiteral("terminalUsesMetalRenderer"));
    d.setBool(m_terminalBetweenSidePanels, QStringLiteral("terminalBetweenSidePanels"));
    d.setBool(m_proxyFollowsTerminals, QStringLiteral("proxyFollowsTerminals"));
    d.setString(m_proxyExecutablePath, QStringLiteral("proxyExecutablePath"));
    d.setString(m_proxyConfigPath, QStringLiteral("proxyConfigPath"));
    d.setString(AgentTrusts::rawValue(m_agentTrust), QStringLiteral("agentTrust"));
    d.setBool(m_useFindDialog, QStringLiteral("useFindDialog"));
    d.setBool(m_simpleSidebar, QStringLiteral("simpleSidebar"));
    d.setBool(m_showStatusBar, QStringLiteral("showStatusBar"));
    d.setBool(m_checksForUpdates, QStringLiteral("checksForUpdates"));
    d.setBool(m_restoreSession, QStringLiteral("restoreSession"));
    d.setBool(m_showWelcomeOnLaunch, QStringLiteral("showWelcomeOnLaunch"));
    d.setBool(m_confirmUnsavedOnQuit, QStringLiteral("confirmUnsavedOnQuit"));
    d.set(QVariant(m_recentFiles), QStringLiteral("recentFiles"));
    d.set(QVariant(m_recentProjects), QStringLiteral("recentProjects"));
}

// Resolves the proxy settings from the members as they now stand, so it must run after a member
// changes, not before.
void AppSettings::refreshProxySnapshot()
{
    m_proxySnapshot->set(proxySupervisorSettings());
}

void AppSettings::reconsiderProxy()
{
    // The condition tests whether the function is set, not what it returns.
    if (const auto &reconsider = reconsiderOverride())
        reconsider();
    else
        ProxySupervisor::shared().reconsider();
}

void AppSettings::applyAppearance()
{
    if (!applicationExists())
        return;
    DesktopAppearance &desktop = DesktopAppearance::shared();
    switch (m_appearance) {
    // No value lifts an earlier forced choice, so the desktop's own preference counts again.
    case AppearanceMode::system: desktop.setForcedDark(std::nullopt); break;
    case AppearanceMode::light: desktop.setForcedDark(false); break;
    case AppearanceMode::dark: desktop.setForcedDark(true); break;
    }
}

// The sum is clamped before it is stored, so steps past a limit do not pile up: after several
// steps in at the maximum, the first step out already shows.
void AppSettings::zoom(double delta)
{
    setFontSize(clampedSize(m_fontSize + delta, maximumFontSize));
}

// Shares its minimum with the editor's size but has a maximum of its own.
void AppSettings::zoomTerminal(double delta)
{
    setTerminalFontSize(clampedSize(m_terminalFontSize + delta, maximumTerminalFontSize));
}

bool AppSettings::resolvedIsDark() const
{
    switch (m_appearance) {
    case AppearanceMode::light: return false;
    case AppearanceMode::dark: return true;
    case AppearanceMode::system: break;
    }
    // Without a GUI application there is no desktop to ask, and following the system then means
    // light.
    return applicationExists() && DesktopAppearance::shared().systemIsDark();
}

// The setters accept any ID, and only load() checks them, so an ID that names no theme falls back
// here to the default of the same kind.
Theme AppSettings::currentTheme() const
{
    if (resolvedIsDark())
        return Theme::theme(m_darkThemeID).value_or(Theme::defaultDark());
    return Theme::theme(m_lightThemeID).value_or(Theme::defaultLight());
}

QString AppSettings::defaultFontName()
{
    // Without an application there is no font database to ask; the alias then falls back to
    // the desktop's fixed font, as any family that is not installed does.
    if (!applicationExists())
        return QStringLiteral("monospace");
    // QFontInfo gives the family actually matched rather than an alias such as "monospace", so
    // that the exact name lookup in fontNamed() can find it.
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
}

// The size is clamped for the font alone; the stored setting keeps its value.
QFont AppSettings::editorFont() const
{
    return fontNamed(m_fontName, clampedSize(m_fontSize, maximumFontSize));
}

// The terminal uses the editor's family with its own size.
QFont AppSettings::terminalFont() const
{
    return fontNamed(m_fontName, clampedSize(m_terminalFontSize, maximumTerminalFontSize));
}

// The range is applied in 64 bits, before narrowing. A stored 4294967300 (2^32 + 4) gives the
// maximum width; narrowed first, it would typically turn into 4.
int AppSettings::effectiveTabWidth() const
{
    return static_cast<int>(std::clamp<qint64>(m_tabWidth, minimumTabWidth, maximumTabWidth));
}

ProxySupervisor::Settings AppSettings::proxySupervisorSettings() const
{
    return ProxySupervisor::Settings{
        m_proxyFollowsTerminals,
        ProxyConfiguration::resolved(m_proxyExecutablePath, m_proxyConfigPath,
                                     QUrl::fromLocalFile(QDir::homePath())),
    };
}

// Returns a new list and leaves the settings alone; the caller passes the result to a setter.
// Reachability is tested on the calling thread, so this may wait on a slow disk, which
// noteRecentFiles() avoids.
QStringList AppSettings::promoting(const QUrl &url, const QStringList &list, qsizetype limit)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    return RecentItems::promoting(path, list, limit, reachability());
}

void AppSettings::noteRecentFile(const QUrl &url)
{
    noteRecentFiles({url});
}

void AppSettings::noteRecentFiles(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    // Saving calls this on the main thread: the entries go in front at once, and the other
    // entries are tested off the main thread (a dead mount may take the whole budget). Only
    // the last `limit` of a batch can stay in the list.
    QStringList list = m_recentFiles;
    // The paths noted by this call, each once; they are kept out of the reachability test below.
    QStringList promoted;
    // Were the limit 3, five URLs would start at index 2 and skip the first two. Each one goes in
    // front of those before it, so the last URL of the batch ends up first.
    for (qsizetype index = std::max<qsizetype>(0, urls.size() - RecentItems::limit); index < urls.size(); ++index) {
        const QUrl &url = urls.at(index);
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
        // The empty function means no reachability test, which keeps this loop off the disk.
        list = RecentItems::promoting(path, list, RecentItems::limit, {});
        promoted.removeAll(path);
        promoted << path;
    }
    setRecentFiles(list);
    // Read back after the new list is set, so entries pushed out by the limit are not tested for
    // nothing.
    QStringList tested = m_recentFiles;
    tested.removeIf([&promoted](const QString &entry) { return promoted.contains(entry); });
    dropUnreachableRecentFilesLater(tested);
    // The desktop's own recent list (recently-used.xbel) is left alone: Qt offers no way to
    // add to it, and GTK programs rewrite that file whole at any moment.
}

// The worker gets copies and never touches the settings; its answer is applied in the `finished`
// handler, on the thread this object lives on.
void AppSettings::dropUnreachableRecentFilesLater(const QStringList &tested)
{
    if (tested.isEmpty())
        return;
    // The watcher belongs to the settings: if they go first, the answer is never applied.
    auto *watcher = new QFutureWatcher<QStringList>(this);
    // Connected before setFuture() below, so that a test which ends at once cannot finish unheard.
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, tested] {
        const QStringList kept = watcher->result();
        // Deleted later rather than now, because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        // Entries added or moved meanwhile were not tested and stay.
        QStringList current = m_recentFiles;
        // Only entries that were tested and failed are dropped. If A, B and C were tested, A and C
        // kept, and D added meanwhile, the list D, A, B, C becomes D, A, C.
        current.removeIf([&](const QString &entry) { return tested.contains(entry) && !kept.contains(entry); });
        setRecentFiles(current);
    });
    // reachability() is evaluated while the lambda is being built, on the calling thread, so the
    // shared bookmark store exists before the worker starts.
    watcher->setFuture(QtConcurrent::run([tested, isReachable = reachability()] {
        return RecentItems::keepingReachable(tested, isReachable);
    }));
}

// Both lists are updated, since the moved item may stand in either. The paths are standardized
// first so that they are compared in one form.
void AppSettings::noteItemMoved(const QUrl &from, const QUrl &to)
{
    const QString oldPath = RecentItems::standardizedPath(from);
    const QString newPath = RecentItems::standardizedPath(to);
    setRecentFiles(RecentItems::moving(m_recentFiles, oldPath, newPath));
    setRecentProjects(RecentItems::moving(m_recentProjects, oldPath, newPath));
}

// Changes the lists by path alone, without testing whether anything else in them can still be
// reached.
void AppSettings::noteItemDeleted(const QUrl &at)
{
    const QString deletedPath = RecentItems::standardizedPath(at);
    setRecentFiles(RecentItems::removing(m_recentFiles, deletedPath));
    setRecentProjects(RecentItems::removing(m_recentProjects, deletedPath));
}

void AppSettings::setAppearance(AppearanceMode value)
{
    assign(m_appearance, value, &AppSettings::appearanceChanged);
    // Must follow the assignment, because it reads the member. It also runs when the value has not
    // changed.
    applyAppearance();
}

void AppSettings::setLightThemeID(const QString &value)
{
    assign(m_lightThemeID, value, &AppSettings::lightThemeIDChanged);
}

void AppSettings::setDarkThemeID(const QString &value)
{
    assign(m_darkThemeID, value, &AppSettings::darkThemeIDChanged);
}

// Any name is accepted, installed or not; fontNamed() deals with a missing family when a font is
// made.
void AppSettings::setFontName(const QString &value)
{
    assign(m_fontName, value, &AppSettings::fontNameChanged);
}

// Takes the size unclamped; zoom() clamps before it calls this, and editorFont() clamps when it
// reads the result.
void AppSettings::setFontSize(double value)
{
    assign(m_fontSize, value, &AppSettings::fontSizeChanged);
}

void AppSettings::setShowLineNumbers(bool value)
{
    assign(m_showLineNumbers, value, &AppSettings::showLineNumbersChanged);
}

void AppSettings::setWordWrap(bool value)
{
    assign(m_wordWrap, value, &AppSettings::wordWrapChanged);
}

// Not a stored setting: load() never reads it, so a new instance starts from the member's initial
// value.
void AppSettings::setColumnSelection(bool value)
{
    assign(m_columnSelection, value, &AppSettings::columnSelectionChanged, Stored::no);
}

void AppSettings::setShowInvisibles(bool value)
{
    assign(m_showInvisibles, value, &AppSettings::showInvisiblesChanged);
}

void AppSettings::setShowIndentGuides(bool value)
{
    assign(m_showIndentGuides, value, &AppSettings::showIndentGuidesChanged);
}

void AppSettings::setShowWrapIndicators(bool value)
{
    assign(m_showWrapIndicators, value, &AppSettings::showWrapIndicatorsChanged);
}

void AppSettings::setVirtualSpace(bool value)
{
    assign(m_virtualSpace, value, &AppSettings::virtualSpaceChanged);
}

void AppSettings::setShowDocumentMap(bool value)
{
    assign(m_showDocumentMap, value, &AppSettings::showDocumentMapChanged);
}

void AppSettings::setHighlightCurrentLine(bool value)
{
    assign(m_highlightCurrentLine, value, &AppSettings::highlightCurrentLineChanged);
}

void AppSettings::setHighlightMatchingBrackets(bool value)
{
    assign(m_highlightMatchingBrackets, value, &AppSettings::highlightMatchingBracketsChanged);
}

// Keeps the full 64-bit value as given. Code that lays out text needs effectiveTabWidth(), which
// is bounded.
void AppSettings::setTabWidth(qint64 value)
{
    assign(m_tabWidth, value, &AppSettings::tabWidthChanged);
}

void AppSettings::setInsertSpacesForTabs(bool value)
{
    assign(m_insertSpacesForTabs, value, &AppSettings::insertSpacesForTabsChanged);
}

void AppSettings::setAutoIndent(bool value)
{
    assign(m_autoIndent, value, &AppSettings::autoIndentChanged);
}

void AppSettings::setAutoCloseBrackets(bool value)
{
    assign(m_autoCloseBrackets, value, &AppSettings::autoCloseBracketsChanged);
}

void AppSettings::setTrimTrailingWhitespaceOnSave(bool value)
{
    assign(m_trimTrailingWhitespaceOnSave, value, &AppSettings::trimTrailingWhitespaceOnSaveChanged);
}

void AppSettings::setSpellCheckProse(bool value)
{
    assign(m_spellCheckProse, value, &AppSettings::spellCheckProseChanged);
}

void AppSettings::setCompleteWhileTyping(bool value)
{
    assign(m_completeWhileTyping, value, &AppSettings::completeWhileTypingChanged);
}

// Unclamped like the editor's size; terminalFont() brings it into range.
void AppSettings::setTerminalFontSize(double value)
{
    assign(m_terminalFontSize, value, &AppSettings::terminalFontSizeChanged);
}

void AppSettings::setTerminalUsesMetalRenderer(bool value)
{
    assign(m_terminalUsesMetalRenderer, value, &AppSettings::terminalUsesMetalRendererChanged);
}

void AppSettings::setTerminalBetweenSidePanels(bool value)
{
    assign(m_terminalBetweenSidePanels, value, &AppSettings::terminalBetweenSidePanelsChanged);
}

void AppSettings::setProxyFollowsTerminals(bool value)
{
    assign(m_proxyFollowsTerminals, value, &AppSettings::proxyFollowsTerminalsChanged);
    // The snapshot is renewed before the supervisor is asked to reconsider, so whatever reads it
    // from then on sees the new choice. Both steps run even if the value was the same.
    refreshProxySnapshot();
    reconsiderProxy();
}

// A changed path renews the snapshot but does not ask the supervisor to reconsider; only the
// switch above does that.
void AppSettings::setProxyExecutablePath(const QString &value)
{
    assign(m_proxyExecutablePath, value, &AppSettings::proxyExecutablePathChanged);
    refreshProxySnapshot();
}

void AppSettings::setProxyConfigPath(const QString &value)
{
    assign(m_proxyConfigPath, value, &AppSettings::proxyConfigPathChanged);
    refreshProxySnapshot();
}

// Describes the running session, so like the column selection it is kept out of the stored
// settings.
void AppSettings::setTerminalRendererNote(const std::optional<QString> &value)
{
    assign(m_terminalRendererNote, value, &AppSettings::terminalRendererNoteChanged, Stored::no);
}

void AppSettings::setAgentTrust(AgentTrust value)
{
    assign(m_agentTrust, value, &AppSettings::agentTrustChanged);
}

void AppSettings::setUseFindDialog(bool value)
{
    assign(m_useFindDialog, value, &AppSettings::useFindDialogChanged);
}

void AppSettings::setSimpleSidebar(bool value)
{
    assign(m_simpleSidebar, value, &AppSettings::simpleSidebarChanged);
}

void AppSettings::setShowStatusBar(bool value)
{
    assign(m_showStatusBar, value, &AppSettings::showStatusBarChanged);
}

void AppSettings::setChecksForUpdates(bool value)
{
    assign(m_checksForUpdates, value, &AppSettings::checksForUpdatesChanged);
}

void AppSettings::setRestoreSession(bool value)
{
    assign(m_restoreSession, value, &AppSettings::restoreSessionChanged);
}

void AppSettings::setShowWelcomeOnLaunch(bool value)
{
    assign(m_showWelcomeOnLaunch, value, &AppSettings::showWelcomeOnLaunchChanged);
}

void AppSettings::setConfirmUnsavedOnQuit(bool value)
{
    assign(m_confirmUnsavedOnQuit, value, &AppSettings::confirmUnsavedOnQuitChanged);
}

// Replaces the whole list without checking its length, duplicates or reachability; the callers
// prepare it with the RecentItems helpers.
void AppSettings::setRecentFiles(const QStringList &value)
{
    assign(m_recentFiles, value, &AppSettings::recentFilesChanged);
}

// Takes a finished list in the same way; promoting() can build one from a URL.
void AppSettings::setRecentProjects(const QStringList &value)
{
    assign(m_recentProjects, value, &AppSettings::recentProjectsChanged);
}
