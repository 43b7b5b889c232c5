#pragma once

#include "Core/Agent/AgentTrust.h"
#include "Core/Appearance/AppearanceMode.h"
#include "Core/Appearance/Theme.h"
#include "Core/Proxy/ProxySettingsSnapshot.h"
#include "Core/Proxy/ProxySupervisor.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// The application's one preference store, over the standard user-defaults domain. Every
// setting is read once, when the store is made; each later assignment of a persisted setting
// writes all of them back under keys spelled like the properties (the user-defaults layer
// gathers the writes into one save shortly after). Beside the settings it gives the values
// that follow from them: the theme and fonts in force, whether the interface is dark, and the
// model proxy's settings. Main thread only.
//
// Each property has its own change signal, sent on every assignment (also of the value already
// held) once the value is stored; `changed` follows every one of them.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppearanceMode appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(QString lightThemeID READ lightThemeID WRITE setLightThemeID NOTIFY lightThemeIDChanged)
    Q_PROPERTY(QString darkThemeID READ darkThemeID WRITE setDarkThemeID NOTIFY darkThemeIDChanged)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName NOTIFY fontNameChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(bool showLineNumbers READ showLineNumbers WRITE setShowLineNumbers NOTIFY showLineNumbersChanged)
    Q_PROPERTY(bool wordWrap READ wordWrap WRITE setWordWrap NOTIFY wordWrapChanged)
    Q_PROPERTY(bool columnSelection READ columnSelection WRITE setColumnSelection NOTIFY columnSelectionChanged)
    Q_PROPERTY(bool showInvisibles READ showInvisibles WRITE setShowInvisibles NOTIFY showInvisiblesChanged)
    Q_PROPERTY(bool showIndentGuides READ showIndentGuides WRITE setShowIndentGuides NOTIFY showIndentGuidesChanged)
    Q_PROPERTY(bool showWrapIndicators READ showWrapIndicators WRITE setShowWrapIndicators NOTIFY showWrapIndicatorsChanged)
    Q_PROPERTY(bool virtualSpace READ virtualSpace WRITE setVirtualSpace NOTIFY virtualSpaceChanged)
    Q_PROPERTY(bool showDocumentMap READ showDocumentMap WRITE setShowDocumentMap NOTIFY showDocumentMapChanged)
    Q_PROPERTY(bool highlightCurrentLine READ highlightCurrentLine WRITE setHighlightCurrentLine NOTIFY highlightCurrentLineChanged)
    Q_PROPERTY(bool highlightMatchingBrackets READ highlightMatchingBrackets WRITE setHighlightMatchingBrackets NOTIFY highlightMatchingBracketsChanged)
    Q_PROPERTY(qint64 tabWidth READ tabWidth WRITE setTabWidth NOTIFY tabWidthChanged)
    Q_PROPERTY(bool insertSpacesForTabs READ insertSpacesForTabs WRITE setInsertSpacesForTabs NOTIFY insertSpacesForTabsChanged)
    Q_PROPERTY(bool autoIndent READ autoIndent WRITE setAutoIndent NOTIFY autoIndentChanged)
    Q_PROPERTY(bool autoCloseBrackets READ autoCloseBrackets WRITE setAutoCloseBrackets NOTIFY autoCloseBracketsChanged)
    Q_PROPERTY(bool trimTrailingWhitespaceOnSave READ trimTrailingWhitespaceOnSave WRITE setTrimTrailingWhitespaceOnSave NOTIFY trimTrailingWhitespaceOnSaveChanged)
    Q_PROPERTY(bool spellCheckProse READ spellCheckProse WRITE setSpellCheckProse NOTIFY spellCheckProseChanged)
    Q_PROPERTY(bool completeWhileTyping READ completeWhileTyping WRITE setCompleteWhileTyping NOTIFY completeWhileTypingChanged)
    Q_PROPERTY(double terminalFontSize READ terminalFontSize WRITE setTerminalFontSize NOTIFY terminalFontSizeChanged)
    Q_PROPERTY(bool terminalUsesMetalRenderer READ terminalUsesMetalRenderer WRITE setTerminalUsesMetalRenderer NOTIFY terminalUsesMetalRendererChanged)
    Q_PROPERTY(bool terminalBetweenSidePanels READ terminalBetweenSidePanels WRITE setTerminalBetweenSidePanels NOTIFY terminalBetweenSidePanelsChanged)
    Q_PROPERTY(bool proxyFollowsTerminals READ proxyFollowsTerminals WRITE setProxyFollowsTerminals NOTIFY proxyFollowsTerminalsChanged)
    Q_PROPERTY(QString proxyExecutablePath READ proxyExecutablePath WRITE setProxyExecutablePath NOTIFY proxyExecutablePathChanged)
    Q_PROPERTY(QString proxyConfigPath READ proxyConfigPath WRITE setProxyConfigPath NOTIFY proxyConfigPathChanged)
    Q_PROPERTY(std::optional<QString> terminalRendererNote READ terminalRendererNote WRITE setTerminalRendererNote NOTIFY terminalRendererNoteChanged)
    Q_PROPERTY(AgentTrust agentTrust READ agentTrust WRITE setAgentTrust NOTIFY agentTrustChanged)
    Q_PROPERTY(bool useFindDialog READ useFindDialog WRITE setUseFindDialog NOTIFY useFindDialogChanged)
    Q_PROPERTY(bool simpleSidebar READ simpleSidebar WRITE setSimpleSidebar NOTIFY simpleSidebarChanged)
    Q_PROPERTY(bool showStatusBar READ showStatusBar WRITE setShowStatusBar NOTIFY showStatusBarChanged)
    Q_PROPERTY(bool checksForUpdates READ checksForUpdates WRITE setChecksForUpdates NOTIFY checksForUpdatesChanged)
    Q_PROPERTY(bool restoreSession READ restoreSession WRITE setRestoreSession NOTIFY restoreSessionChanged)
    Q_PROPERTY(bool showWelcomeOnLaunch READ showWelcomeOnLaunch WRITE setShowWelcomeOnLaunch NOTIFY showWelcomeOnLaunchChanged)
    Q_PROPERTY(bool confirmUnsavedOnQuit READ confirmUnsavedOnQuit WRITE setConfirmUnsavedOnQuit NOTIFY confirmUnsavedOnQuitChanged)
    Q_PROPERTY(QStringList recentFiles READ recentFiles WRITE setRecentFiles NOTIFY recentFilesChanged)
    Q_PROPERTY(QStringList recentProjects READ recentProjects WRITE setRecentProjects NOTIFY recentProjectsChanged)

public:
    // Made on first use, after older preference domains have been adopted.
    static AppSettings &shared();
    // Drops the shared store, so that the next `shared()` reads the user defaults afresh.
    static void resetSharedForTesting();
    // Replaces what an assignment of `proxyFollowsTerminals` asks of the proxy supervisor;
    // an empty function restores the supervisor.
    static void setProxyReconsiderForTesting(std::function<void()> reconsider);

    ~AppSettings() override;

    AppearanceMode appearance() const { return m_appearance; }
    const QString &lightThemeID() const { return m_lightThemeID; }
    const QString &darkThemeID() const { return m_darkThemeID; }
    const QString &fontName() const { return m_fontName; }
    double fontSize() const { return m_fontSize; }
    bool showLineNumbers() const { return m_showLineNumbers; }
    bool wordWrap() const { return m_wordWrap; }
    bool columnSelection() const { return m_columnSelection; }
    bool showInvisibles() const { return m_showInvisibles; }
    bool showIndentGuides() const { return m_showIndentGuides; }
    bool showWrapIndicators() const { return m_showWrapIndicators; }
    bool virtualSpace() const { return m_virtualSpace; }
    bool showDocumentMap() const { return m_showDocumentMap; }
    bool highlightCurrentLine() const { return m_highlightCurrentLine; }
    bool highlightMatchingBrackets() const { return m_highlightMatchingBrackets; }
    qint64 tabWidth() const { return m_tabWidth; }
    bool insertSpacesForTabs() const { return m_insertSpacesForTabs; }
    bool autoIndent() const { return m_autoIndent; }
    bool autoCloseBrackets() const { return m_autoCloseBrackets; }
    bool trimTrailingWhitespaceOnSave() const { return m_trimTrailingWhitespaceOnSave; }
    bool spellCheckProse() const { return m_spellCheckProse; }
    bool completeWhileTyping() const { return m_completeWhileTyping; }
    double terminalFontSize() const { return m_terminalFontSize; }
    bool terminalUsesMetalRenderer() const { return m_terminalUsesMetalRenderer; }
    bool terminalBetweenSidePanels() const { return m_terminalBetweenSidePanels; }
    bool proxyFollowsTerminals() const { return m_proxyFollowsTerminals; }
    const QString &proxyExecutablePath() const { return m_proxyExecutablePath; }
    const QString &proxyConfigPath() const { return m_proxyConfigPath; }
    const std::optional<QString> &terminalRendererNote() const { return m_terminalRendererNote; }
    AgentTrust agentTrust() const { return m_agentTrust; }
    bool useFindDialog() const { return m_useFindDialog; }
    bool simpleSidebar() const { return m_simpleSidebar; }
    bool showStatusBar() const { return m_showStatusBar; }
    bool checksForUpdates() const { return m_checksForUpdates; }
    bool restoreSession() const { return m_restoreSession; }
    bool showWelcomeOnLaunch() const { return m_showWelcomeOnLaunch; }
    bool confirmUnsavedOnQuit() const { return m_confirmUnsavedOnQuit; }
    const QStringList &recentFiles() const { return m_recentFiles; }
    const QStringList &recentProjects() const { return m_recentProjects; }

    void setAppearance(AppearanceMode value);
    void setLightThemeID(const QString &value);
    void setDarkThemeID(const QString &value);
    void setFontName(const QString &value);
    void setFontSize(double value);
    void setShowLineNumbers(bool value);
    void setWordWrap(bool value);
    void setColumnSelection(bool value);
    void setShowInvisibles(bool value);
    void setShowIndentGuides(bool value);
    void setShowWrapIndicators(bool value);
    void setVirtualSpace(bool value);
    void setShowDocumentMap(bool value);
    void setHighlightCurrentLine(bool value);
    void setHighlightMatchingBrackets(bool value);
    void setTabWidth(qint64 value);
    void setInsertSpacesForTabs(bool value);
    void setAutoIndent(bool value);
    void setAutoCloseBrackets(bool value);
    void setTrimTrailingWhitespaceOnSave(bool value);
    void setSpellCheckProse(bool value);
    void setCompleteWhileTyping(bool value);
    void setTerminalFontSize(double value);
    void setTerminalUsesMetalRenderer(bool value);
    void setTerminalBetweenSidePanels(bool value);
    void setProxyFollowsTerminals(bool value);
    void setProxyExecutablePath(const QString &value);
    void setProxyConfigPath(const QString &value);
    void setTerminalRendererNote(const std::optional<QString> &value);
    void setAgentTrust(AgentTrust value);
    void setUseFindDialog(bool value);
    void setSimpleSidebar(bool value);
    void setShowStatusBar(bool value);
    void setChecksForUpdates(bool value);
    void setRestoreSession(bool value);
    void setShowWelcomeOnLaunch(bool value);
    void setConfirmUnsavedOnQuit(bool value);
    void setRecentFiles(const QStringList &value);
    void setRecentProjects(const QStringList &value);

    // Applies `appearance` to the application: follow the desktop, or force light or dark.
    void applyAppearance();

    // The editor font size that restoring the zoom goes back to.
    static constexpr double defaultFontSize = 13.0;
    // The font a store starts with when none was stored: the desktop's monospace family, by
    // the name of the installed family it stands for ("monospace" is no family of its own).
    static QString defaultFontName();
    // Change the editor font size within 7–48 points, the terminal's within 7–36.
    void zoom(double delta);
    void zoomTerminal(double delta);

    // Whether the interface is dark now.
    bool resolvedIsDark() const;
    // The theme in force for the current light or dark interface.
    Theme currentTheme() const;
    // `fontName` at `fontSize` (`terminalFontSize`), when a font family of exactly that name is
    // installed; otherwise the system's fixed-pitch font at that size. The size is kept within
    // the zoom range, whatever was stored.
    QFont editorFont() const;
    QFont terminalFont() const;
    // `tabWidth` within 1–16, for any arithmetic with it: a stored 0 or a huge value must not
    // reach a division or a layout.
    int effectiveTabWidth() const;
    ProxySupervisor::Settings proxySupervisorSettings() const;
    // The same, kept up to date at every change of the three proxy preferences, for the
    // supervisor's queue to read while the main thread may change them.
    std::shared_ptr<ProxySettingsSnapshot> proxySettingsSnapshot() const { return m_proxySnapshot; }

    // `url`'s path in front of the reachable other entries of `list`, cut to `limit`.
    static QStringList promoting(const QUrl &url, const QStringList &list, qsizetype limit);
    // Makes the file the most recent entry of `recentFiles` at once; the other entries that
    // turn out unreachable leave the list a moment later, tested off the main thread.
    void noteRecentFile(const QUrl &url);
    // The same for files opened together, the last of them most recent: the list is written
    // and tested once, not once a file.
    void noteRecentFiles(const QList<QUrl> &urls);
    // Entries of both lists at or inside `from` follow it to `to`.
    void noteItemMoved(const QUrl &from, const QUrl &to);
    // Entries of both lists at or inside the deleted item leave them.
    void noteItemDeleted(const QUrl &at);

    static constexpr double minimumFontSize = 7.0;
    static constexpr double maximumFontSize = 48.0;
    static constexpr double maximumTerminalFontSize = 36.0;
    static constexpr int minimumTabWidth = 1;
    static constexpr int maximumTabWidth = 16;

signals:
    void appearanceChanged(AppearanceMode value);
    void lightThemeIDChanged(const QString &value);
    void darkThemeIDChanged(const QString &value);
    void fontNameChanged(const QString &value);
    void fontSizeChanged(double value);
    void showLineNumbersChanged(bool value);
    void wordWrapChanged(bool value);
    void columnSelectionChanged(bool value);
    void showInvisiblesChanged(bool value);
    void showIndentGuidesChanged(bool value);
    void showWrapIndicatorsChanged(bool value);
    void virtualSpaceChanged(bool value);
    void showDocumentMapChanged(bool value);
    void highlightCurrentLineChanged(bool value);
    void highlightMatchingBracketsChanged(bool value);
    void tabWidthChanged(qint64 value);
    void insertSpacesForTabsChanged(bool value);
    void autoIndentChanged(bool value);
    void autoCloseBracketsChanged(bool value);
    void trimTrailingWhitespaceOnSaveChanged(bool value);
    void spellCheckProseChanged(bool value);
    void completeWhileTypingChanged(bool value);
    void terminalFontSizeChanged(double value);
    void terminalUsesMetalRendererChanged(bool value);
    void terminalBetweenSidePanelsChanged(bool value);
    void proxyFollowsTerminalsChanged(bool value);
    void proxyExecutablePathChanged(const QString &value);
    void proxyConfigPathChanged(const QString &value);
    void terminalRendererNoteChanged(const std::optional<QString> &value);
    void agentTrustChanged(AgentTrust value);
    void useFindDialogChanged(bool value);
    void simpleSidebarChanged(bool value);
    void showStatusBarChanged(bool value);
    void checksForUpdatesChanged(bool value);
    void restoreSessionChanged(bool value);
    void showWelcomeOnLaunchChanged(bool value);
    void confirmUnsavedOnQuitChanged(bool value);
    void recentFilesChanged(const QStringList &value);
    void recentProjectsChanged(const QStringList &value);
    // After any assignment, and when the desktop turns light or dark while the interface
    // follows it (the theme in force changes then).
    void changed();

private:
    enum class Stored { yes, no };

    explicit AppSettings(UserDefaults &defaults);
    // Stores, tells the observers, and writes every persisted setting.
    template <typename T, typename Signal>
    void assign(T &field, const T &value, Signal notify, Stored stored = Stored::yes)
    {
        field = value;
        emit(this->*notify)(field);
        emit changed();
        if (stored == Stored::yes)
            persist();
    }
    void load();
    // Removes from `recentFiles` those of `tested` that prove unreachable, once they answer.
    void dropUnreachableRecentFilesLater(const QStringList &tested);
    void persist();
    void reconsiderProxy();
    void refreshProxySnapshot();

    UserDefaults &m_defaults;
    bool m_isLoading = true;
    AppearanceMode m_appearance = AppearanceMode::system;
    QString m_lightThemeID = Theme::defaultLight().id;
    QString m_darkThemeID = Theme::defaultDark().id;
    QString m_fontName;
    double m_fontSize = defaultFontSize;
    bool m_showLineNumbers = true;
    bool m_wordWrap = false;
    bool m_columnSelection = false;
    bool m_showInvisibles = false;
    bool m_showIndentGuides = true;
    bool m_showWrapIndicators = false;
    bool m_virtualSpace = false;
    bool m_showDocumentMap = false;
    bool m_highlightCurrentLine = true;
    bool m_highlightMatchingBrackets = true;
    qint64 m_tabWidth = 4;
    bool m_insertSpacesForTabs = true;
    bool m_autoIndent = true;
    bool m_autoCloseBrackets = true;
    bool m_trimTrailingWhitespaceOnSave = false;
    bool m_spellCheckProse = false;
    bool m_completeWhileTyping = false;
    double m_terminalFontSize = 12.0;
    bool m_terminalUsesMetalRenderer = false;
    bool m_terminalBetweenSidePanels = true;
    bool m_proxyFollowsTerminals = false;
    QString m_proxyExecutablePath;
    QString m_proxyConfigPath;
    std::shared_ptr<ProxySettingsSnapshot> m_proxySnapshot = std::make_shared<ProxySettingsSnapshot>();
    std::optional<QString> m_terminalRendererNote;
    AgentTrust m_agentTrust = AgentTrust::readOnly;
    bool m_useFindDialog = false;
    bool m_simpleSidebar = false;
    bool m_showStatusBar = true;
    bool m_checksForUpdates = true;
    bool m_restoreSession = true;
    bool m_showWelcomeOnLaunch = true;
    bool m_confirmUnsavedOnQuit = false;
    QStringList m_recentFiles;
    QStringList m_recentProjects;
};
