#pragma once

#include "Core/Terminals/TerminalBinding.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <deque>
#include <memory>
#include <optional>

class EditorDocument;
class QWidget;
class TerminalEmulator;

// One terminal of a window: the user's login shell, or a command-line agent followed by one,
// running in a pseudo-terminal. It owns the emulator that draws the screen, chooses the shell,
// its arguments, environment and folder, keeps what the shell reports for the views, follows
// the terminal font, theme and renderer preferences while it lives, and tells the model proxy's
// supervisor whenever its shell starts or ends. Main thread only.
class TerminalSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool isPinnedByUser READ isPinnedByUser WRITE setPinnedByUser NOTIFY isPinnedByUserChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(std::optional<QUrl> reportedDirectory READ reportedDirectory NOTIFY reportedDirectoryChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(std::optional<int> exitCode READ exitCode NOTIFY exitCodeChanged)

public:
    // Names and values as the C library holds them: bytes, UTF-8 or not.
    using Environment = QHash<QByteArray, QByteArray>;

    // Makes the emulator (from the installed factory) in the terminal font, gives it the
    // current theme's colours and renderer, follows the preferences from then on and starts
    // the shell at once. Without an installed factory there is no emulator and nothing runs.
    TerminalSession(const TerminalBinding &binding, int instance, const QString &name, const QUrl &workingDirectory,
                    const std::optional<QString> &socketPath, const std::optional<QString> &pluginID,
                    const std::optional<QUrl> &file, const std::optional<QString> &command,
                    QObject *parent = nullptr);
    // Ends a running shell with the emulator, and tells the supervisor it stopped.
    ~TerminalSession() override;

    const QUuid &id() const { return m_id; }
    const TerminalBinding &binding() const { return m_binding; }
    // A reopened tab may take over a pinned terminal; `bindingChanged` comes first.
    void setBinding(const TerminalBinding &binding);
    // Among the terminals of the same binding, from 1.
    int instance() const { return m_instance; }
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    bool isPinnedByUser() const { return m_isPinnedByUser; }
    void setPinnedByUser(bool pinned);
    const QUrl &workingDirectory() const { return m_workingDirectory; }
    // The window's editor-tools socket, handed to the shell.
    const std::optional<QString> &socketPath() const { return m_socketPath; }
    const std::optional<QString> &pluginID() const { return m_pluginID; }
    // The bound document's file, handed to the shell.
    const std::optional<QUrl> &file() const { return m_file; }
    // What runs before the interactive shell; none for a plain shell.
    const std::optional<QString> &command() const { return m_command; }

    // What the shell last set, "" after a (re)start.
    const QString &title() const { return m_title; }
    // The folder the shell last reported, none after a (re)start.
    const std::optional<QUrl> &reportedDirectory() const { return m_reportedDirectory; }
    bool isRunning() const { return m_isRunning; }
    // The last shell's exit code; none while it runs or when a signal ended it.
    const std::optional<int> &exitCode() const { return m_exitCode; }

    TerminalEmulator *emulator() const { return m_emulator.get(); }
    QWidget *view() const;

    // Starts the shell unless it runs already.
    void start();
    // Ends a running shell; writes no exit line.
    void terminate();
    // For a terminal its window lets go of: stops following the preferences and the
    // emulator's reports, and ends the shell.
    void close();
    // The shell itself has the terminal: no program it started runs in the foreground, so
    // typed text reaches the shell's prompt.
    bool isShellInForeground() const;
    // Ends the shell if it runs, clears the screen and what the shell reported, and starts a new
    // one at once. A folder replaces the working folder; a file, when given at all, replaces the
    // bound file, and an empty one clears it.
    void restart(const std::optional<QUrl> &workingDirectory = std::nullopt,
                 const std::optional<std::optional<QUrl>> &file = std::nullopt);
    // Gives the emulator's view the keyboard focus on the next turn of the event loop.
    void focus();

    // The shell to run: SHELL when it names an executable file, else the account's shell when
    // it does, else /bin/sh.
    static QString loginShell(const Environment &environment, const std::optional<QString> &passwdShell);
    // The shell of the current user's account, if the password database gives one.
    static std::optional<QString> accountShell();
    // "-l" for a plain login shell; with a command, a login shell that runs it and then goes
    // on as an interactive login shell in the same terminal.
    static QStringList shellArguments(const std::optional<QString> &command);
    // The shell's whole environment as sorted "KEY=value" byte strings: `base` with the
    // terminal's own variables set (the file's path as the file system's bytes), those without
    // a value removed (also when the editor inherited them), the variables of the terminal the
    // editor was started from removed, and a UTF-8 LANG when neither LANG nor LC_ALL is set.
    static QByteArrayList childEnvironment(const Environment &base, const std::optional<QUrl> &file,
                                        const std::optional<QString> &socketPath,
                                        const std::optional<QUuid> &terminalID);
    // The LANG a shell gets when it inherits no locale: en_US.UTF-8 where that locale is
    // installed, else C.UTF-8, which the C library always has.
    static QString defaultLanguage();
    // The editor's own environment, byte for byte.
    static Environment processEnvironment();
    // A local file URL's path as the file system's bytes: a name that is not UTF-8 keeps its
    // bytes in the URL's percent-encoding, where a QString would have lost them.
    static QByteArray localPathBytes(const QUrl &url);
    // A document's terminal starts in its file's folder, else in the window's folder root,
    // else in the home folder; each only when it exists as a folder.
    static QUrl workingDirectory(const EditorDocument &document, const std::optional<QUrl> &folderRoot);
    // What the shell reported as its folder (OSC 7): a file URL, or a plain path.
    static std::optional<QUrl> reportedDirectoryURL(const QString &reported);
    // The line written on the screen when the shell ends.
    static QString exitLine(const std::optional<int> &exitCode);

signals:
    void bindingChanged();
    void nameChanged(const QString &name);
    void isPinnedByUserChanged(bool pinned);
    void titleChanged(const QString &title);
    void reportedDirectoryChanged(const std::optional<QUrl> &directory);
    void isRunningChanged(bool running);
    void exitCodeChanged(const std::optional<int> &exitCode);

private:
    void connectEmulator();
    void observeSettings();
    void followSettings();
    void applyRenderer();
    void childEnded(const std::optional<int> &exitCode);
    bool isStaleEnd();
    void setTitle(const QString &title);
    void setReportedDirectory(const std::optional<QUrl> &directory);
    void setRunning(bool running);
    void setExitCode(const std::optional<int> &exitCode);

    const QUuid m_id;
    TerminalBinding m_binding;
    int m_instance;
    QString m_name;
    bool m_isPinnedByUser = false;
    QUrl m_workingDirectory;
    std::optional<QString> m_socketPath;
    const std::optional<QString> m_pluginID;
    std::optional<QUrl> m_file;
    const std::optional<QString> m_command;
    QString m_title;
    std::optional<QUrl> m_reportedDirectory;
    bool m_isRunning = false;
    std::optional<int> m_exitCode;
    std::unique_ptr<TerminalEmulator> m_emulator;
    // The renderer preference this session last applied; none before the first.
    std::optional<bool> m_lastRendererRequest;
    // Each start has a number. A start that fails is still reported as ended, a turn later;
    // the numbers of those reports still to come tell a late one of a start that a restart
    // has since replaced from the end of the shell now running.
    quint64 m_startNumber = 0;
    std::deque<quint64> m_failedStarts;
};
