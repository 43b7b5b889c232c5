/*
 * Runs a login shell in a terminal emulator and follows it from start to end. Construction makes
 * the emulator, connects its signals, applies the settings and starts the shell at once. A start
 * derives the executable, arguments and environment from the editor's own environment; the end
 * comes back later as a signal, which records the exit code and prints a closing line. Starts are
 * numbered so that a late report of a failed start is not taken for the end of a newer shell.
 * Title, reported folder, running state and exit code change through setters that stay silent when
 * the value is the same.
 */
#include "Core/Terminals/TerminalSession.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Proxy/ProxySupervisor.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Terminals/TerminalEmulator.h"
#include "Core/Terminals/TerminalPalette.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace {

const QByteArray fileVariable = QByteArrayLiteral("HALVENOR_FILE");
const QByteArray socketVariable = QByteArrayLiteral("HALVENOR_MCP_SOCKET");
const QByteArray terminalIDVariable = QByteArrayLiteral("HALVENOR_TERMINAL_ID");

// Variables by which the terminal the editor was started from announces itself; a shell in
// our terminal must not take them for its own.
const QByteArrayList foreignTerminalVariables{"OS_ACTIVITY_DT_MODE", "__XPC_DYLD_LIBRARY_PATH", "TERM_SESSION_ID",
                                              "TERM_PROGRAM_VERSION", "VTE_VERSION",           "WINDOWID"};
const QByteArrayList foreignTerminalPrefixes{"KONSOLE_", "GNOME_TERMINAL_", "KITTY_", "ALACRITTY_"};

bool isForeignTerminalVariable(const QByteArray &key)
{
    return foreignTerminalVariables.contains(key)
           || std::any_of(foreignTerminalPrefixes.begin(), foreignTerminalPrefixes.end(),
                          [&key](const QByteArray &prefix) { return key.startsWith(prefix); });
}

// A regular file this user may execute: a folder has its x bits too, and is no shell.
bool isExecutableFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    // `stat` follows symbolic links, so a link to a shell counts as the shell.
    return ::stat(encoded.constData(), &status) == 0 && S_ISREG(status.st_mode) && ::access(encoded.constData(), X_OK) == 0;
}

bool sessionFolderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// An absent value removes the key instead of leaving it, so a value inherited from the editor's
// own environment does not reach the shell.
void setOrRemove(TerminalSession::Environment &environment, const QByteArray &key, const std::optional<QByteArray> &value)
{
    if (value)
        environment.insert(key, *value);
    else
        environment.remove(key);
}

QString sessionLocalPath(const QUrl &url)
{
    // A URL without the file scheme still yields its decoded path: "/a%20b" becomes "/a b".
    return url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
}

} // namespace

TerminalSession::TerminalSession(const TerminalBinding &binding, int instance, const QString &name,
                                 const QUrl &workingDirectory, const std::optional<QString> &socketPath,
                                 const std::optional<QString> &pluginID, const std::optional<QUrl> &file,
                                 const std::optional<QString> &command, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_binding(binding)
    , m_instance(instance)
    , m_name(name)
    , m_workingDirectory(workingDirectory)
    , m_socketPath(socketPath)
    , m_pluginID(pluginID)
    , m_file(file)
    , m_command(command)
{
    AppSettings &settings = AppSettings::shared();
    TerminalEmulatorOptions options;
    options.size = QSize(640, 200);
    options.font = settings.terminalFont();
    options.scrollbackLines = 10'000;
    // Null when no factory is installed; the session then exists without a view, and `start` stops
    // before launching anything.
    m_emulator = TerminalEmulator::make(options);
    if (m_emulator) {
        connectEmulator();
        TerminalPalette::apply(settings.currentTheme(), *m_emulator);
        applyRenderer();
    }
    observeSettings();
    start();
}

TerminalSession::~TerminalSession()
{
    // The emulator is a member and outlives this body, so a signal it sent while being destroyed
    // would reach a session already half gone.
    if (m_emulator)
        m_emulator->disconnect(this);
    // The emulator, going with the session, ends the shell; the supervisor must hear of it.
    if (m_isRunning)
        ProxySupervisor::shared().noteShell(this, false);
}

QWidget *TerminalSession::view() const
{
    return m_emulator ? m_emulator->view() : nullptr;
}

void TerminalSession::setBinding(const TerminalBinding &binding)
{
    emit bindingChanged();
    m_binding = binding;
}

void TerminalSession::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged(m_name);
}

void TerminalSession::setPinnedByUser(bool pinned)
{
    if (pinned == m_isPinnedByUser)
        return;
    m_isPinnedByUser = pinned;
    emit isPinnedByUserChanged(pinned);
}

void TerminalSession::connectEmulator()
{
    connect(m_emulator.get(), &TerminalEmulator::titleChanged, this, &TerminalSession::setTitle);
    connect(m_emulator.get(), &TerminalEmulator::workingDirectoryReported, this, [this](const QString &reported) {
        // An empty report gives no URL and leaves the last known folder in place.
        if (const std::optional<QUrl> directory = reportedDirectoryURL(reported))
            setReportedDirectory(directory);
    });
    connect(m_emulator.get(), &TerminalEmulator::childEnded, this, &TerminalSession::childEnded);
}

void TerminalSession::start()
{
    if (m_isRunning)
        return;
    setExitCode(std::nullopt);
    if (!m_emulator)
        return;
    // One snapshot serves both the choice of shell and the child's environment, so the two agree.
    const Environment environment = processEnvironment();
    TerminalEmulatorLaunch launch;
    launch.executable = loginShell(environment, accountShell());
    launch.arguments = shellArguments(m_command);
    launch.environment = childEnvironment(environment, m_file, m_socketPath, m_id);
    // A leading dash in argv[0] is the convention for a login shell: /bin/zsh is started as
    // "-zsh".
    launch.argv0 = QLatin1Char('-') + QFileInfo(launch.executable).fileName();
    launch.workingDirectory = localPathBytes(m_workingDirectory);
    // Counted before the attempt, so that a failure is queued under its own number.
    ++m_startNumber;
    // A start that fails (a missing folder, a shell that cannot run) is not ours to report:
    // the emulator reports the child as ended, and that writes the exit line.
    if (!m_emulator->startChild(launch))
        m_failedStarts.push_back(m_startNumber);
    // Set after a failed start as well: the emulator reports that child's end on a later turn, and
    // `childEnded` ignores an end while the session is not running.
    setRunning(true);
}

void TerminalSession::terminate()
{
    if (!m_isRunning)
        return;
    // The emulator does not report the end of a child it hangs up, so the running state is cleared
    // here, and neither an exit code nor an exit line follows. A running session has an emulator,
    // since `start` returns early without one.
    m_emulator->terminate();
    setRunning(false);
}

void TerminalSession::close()
{
    // Disconnecting comes before the shell is ended, so neither settings nor the emulator can call
    // back into a closed session. The emulator itself stays until the session is destroyed, which
    // keeps `view` usable.
    disconnect(&AppSettings::shared(), nullptr, this, nullptr);
    if (m_emulator)
        m_emulator->disconnect(this);
    terminate();
}

bool TerminalSession::isShellInForeground() const
{
    return m_isRunning && m_emulator && m_emulator->isShellInForeground();
}

void TerminalSession::restart(const std::optional<QUrl> &workingDirectory,
                              const std::optional<std::optional<QUrl>> &file)
{
    if (workingDirectory)
        m_workingDirectory = *workingDirectory;
    // The outer optional says whether to change the file, the inner one what to: no outer value
    // keeps the current file, an outer value holding none clears it.
    if (file)
        m_file = *file;
    // Must come before `start`, which does nothing while a shell is running.
    terminate();
    if (m_emulator) {
        m_emulator->reset();
        m_emulator->redraw();
    }
    setReportedDirectory(std::nullopt);
    setTitle(QString());
    start();
}

void TerminalSession::focus()
{
    // Waits for the next turn of the event loop and asks for the view only then. With the session
    // as context, the call is dropped if the session is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // A hidden view takes the focus once it is shown.
        if (QWidget *widget = view())
            widget->setFocus(Qt::OtherFocusReason);
    });
}

void TerminalSession::childEnded(const std::optional<int> &exitCode)
{
    // The stale check has to come first because it also takes the report's entry off the queue.
    // Were the running state tested first, a failed start that was terminated before its report
    // arrived would leave its number behind, to be matched with a later child's end.
    if (isStaleEnd() || !m_isRunning)
        return;
    setRunning(false);
    setExitCode(exitCode);
    m_emulator->writeToScreen(exitLine(exitCode));
}

bool TerminalSession::isStaleEnd()
{
    // Reports of failed starts come first, in the order of the starts: the emulator posts each
    // before the caller is back, so no later child can have ended before it.
    if (!m_failedStarts.empty()) {
        // If start 1 fails and a restart makes start 2, the queue holds 1; its report gives 1 != 2
        // and is ignored. If start 2 fails too, the next report gives 2 == 2 and ends the session.
        const quint64 start = m_failedStarts.front();
        m_failedStarts.pop_front();
        return start != m_startNumber;
    }
    // A child of ours still runs: whatever ended was not it.
    return m_emulator->isChildRunning();
}

void TerminalSession::observeSettings()
{
    // Queued: the handler runs once the change has been stored, and never inside the setter of
    // whoever changed it.
    connect(&AppSettings::shared(), &AppSettings::changed, this, &TerminalSession::followSettings,
            Qt::QueuedConnection);
}

void TerminalSession::followSettings()
{
    if (!m_emulator)
        return;
    const AppSettings &settings = AppSettings::shared();
    // Any preference may have changed (recent files do at every opening): setting an equal
    // font would lay out and repaint every terminal for nothing.
    const QFont font = settings.terminalFont();
    if (m_emulator->font() != font)
        m_emulator->setFont(font);
    TerminalPalette::apply(settings.currentTheme(), *m_emulator);
    applyRenderer();
}

void TerminalSession::applyRenderer()
{
    AppSettings &settings = AppSettings::shared();
    const bool onGpu = settings.terminalUsesMetalRenderer();
    // Remembers what was asked for, not what came of it: after a failed switch to the GPU, further
    // settings changes do not try again until the preference itself has changed.
    if (m_lastRendererRequest == onGpu)
        return;
    m_lastRendererRequest = onGpu;
    if (m_emulator->drawsOnGpu() == onGpu)
        return;
    const std::expected<void, TerminalEmulatorError> switched = m_emulator->setDrawsOnGpu(onGpu);
    if (switched)
        settings.setTerminalRendererNote(onGpu ? std::optional<QString>(tr("Drawing with OpenGL.")) : std::nullopt);
    else
        settings.setTerminalRendererNote(tr("OpenGL could not start, so the terminal is drawing in software. ")
                                         + switched.error().message);
}

void TerminalSession::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}

void TerminalSession::setReportedDirectory(const std::optional<QUrl> &directory)
{
    if (directory == m_reportedDirectory)
        return;
    m_reportedDirectory = directory;
    emit reportedDirectoryChanged(m_reportedDirectory);
}

void TerminalSession::setRunning(bool running)
{
    // Besides avoiding repeated signals, this keeps the supervisor's notes paired: one start, then
    // one end. The destructor supplies the closing note if the shell is still running.
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    ProxySupervisor::shared().noteShell(this, running);
    emit isRunningChanged(running);
}

// No value covers several cases: a shell still running, one ended by a signal, one that could not
// start and one hung up by `terminate`.
void TerminalSession::setExitCode(const std::optional<int> &exitCode)
{
    if (exitCode == m_exitCode)
        return;
    m_exitCode = exitCode;
    emit exitCodeChanged(m_exitCode);
}

// Tries $SHELL, then the account's shell, then /bin/sh. A candidate that is unset, missing or not
// executable falls through to the next.
QString TerminalSession::loginShell(const Environment &environment, const std::optional<QString> &passwdShell)
{
    const QString shell = QFile::decodeName(environment.value(QByteArrayLiteral("SHELL")));
    if (isExecutableFile(shell))
        return shell;
    if (passwdShell && isExecutableFile(*passwdShell))
        return *passwdShell;
    return QStringLiteral("/bin/sh");
}

std::optional<QString> TerminalSession::accountShell()
{
    // `sysconf` answers -1 when it has no figure to give, and the maximum then yields 16384 bytes.
    // The strings of the entry live in this buffer, so the shell's path is converted to a QString
    // before it goes.
    std::vector<char> buffer(std::size_t(std::max(::sysconf(_SC_GETPW_R_SIZE_MAX), 16384L)));
    passwd entry{};
    passwd *found = nullptr;
    // A zero result with `found` null means that the user has no entry, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell)
        return std::nullopt;
    return QFile::decodeName(found->pw_shell);
}

QStringList TerminalSession::shellArguments(const std::optional<QString> &command)
{
    if (!command || command->isEmpty())
        return {QStringLiteral("-l")};
    // "make" becomes `make; exec "$SHELL" -l`. The semicolon goes on to the shell even if the
    // command fails, and `exec` keeps the same process, so the emulator's child does not end in
    // between.
    return {QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"),
            *command + QStringLiteral("; exec \"$SHELL\" -l")};
}

QByteArrayList TerminalSession::childEnvironment(const Environment &base, const std::optional<QUrl> &file,
                                                 const std::optional<QString> &socketPath,
                                                 const std::optional<QUuid> &terminalID)
{
    Environment environment = base;
    environment.insert(QByteArrayLiteral("TERM"), QByteArrayLiteral("xterm-256color"));
    environment.insert(QByteArrayLiteral("COLORTERM"), QByteArrayLiteral("truecolor"));
    environment.insert(QByteArrayLiteral("TERM_PROGRAM"), QByteArrayLiteral("Halvenor"));
    setOrRemove(environment, fileVariable, file ? std::optional<QByteArray>(localPathBytes(*file)) : std::nullopt);
    setOrRemove(environment, socketVariable,
                socketPath ? std::optional<QByteArray>(QFile::encodeName(*socketPath)) : std::nullopt);
    // Written in upper case without braces, 36 characters long; anything comparing it with an id
    // has to use the same form.
    setOrRemove(environment, terminalIDVariable,
                terminalID ? std::optional<QByteArray>(terminalID->toByteArray(QUuid::WithoutBraces).toUpper())
                           : std::nullopt);
    // Runs after the session's own variables are set, none of which match: the list names
    // TERM_PROGRAM_VERSION, not TERM_PROGRAM.
    environment.removeIf([](const auto &entry) { return isForeignTerminalVariable(entry.key()); });
    // A default is added when neither variable is present; one that is present but empty counts as
    // set.
    if (!environment.contains(QByteArrayLiteral("LANG")) && !environment.contains(QByteArrayLiteral("LC_ALL")))
        environment.insert(QByteArrayLiteral("LANG"), defaultLanguage().toLatin1());

    QByteArrayList strings;
    strings.reserve(environment.size());
    for (auto entry = environment.cbegin(); entry != environment.cend(); ++entry)
        strings.append(entry.key() + '=' + entry.value());
    // Gives equal environments equal lists, whatever order the container is walked in.
    std::sort(strings.begin(), strings.end());
    return strings;
}

QString TerminalSession::defaultLanguage()
{
    static const QString language = [] {
        // Loading the locale shows whether it is installed. The probe is freed at once, and the
        // answer is kept for the life of the process.
        const locale_t probe = ::newlocale(LC_ALL_MASK, "en_US.UTF-8", locale_t(nullptr));
        if (!probe)
            return QStringLiteral("C.UTF-8");
        ::freelocale(probe);
        return QStringLiteral("en_US.UTF-8");
    }();
    return language;
}

TerminalSession::Environment TerminalSession::processEnvironment()
{
    Environment environment;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        // Splits at the first sign, so "A=b=c" gives the key "A" and the value "b=c". Entries
        // without a sign, or starting with one, have no usable name and are skipped.
        const qsizetype equals = text.indexOf('=');
        // The first of a name given twice wins, as getenv finds it.
        if (equals > 0 && !environment.contains(text.first(equals)))
            environment.insert(text.first(equals), text.sliced(equals + 1));
    }
    return environment;
}

QByteArray TerminalSession::localPathBytes(const QUrl &url)
{
    // With a host, the path alone is not the file's: the URL's own conversion says where it is.
    if (url.isLocalFile() && !url.host().isEmpty())
        return QFile::encodeName(url.toLocalFile());
    // Decodes percent signs straight to bytes, without passing through text: "/caf%E9" keeps the
    // single byte 0xE9, which is not valid UTF-8 and would be lost in a QString. The fully encoded
    // path is plain ASCII, so Latin-1 loses nothing.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

// For a document at /a/b.txt this is /a if that folder exists. An unsaved document, or one whose
// folder is gone, falls back to the open folder and then to the home folder.
QUrl TerminalSession::workingDirectory(const EditorDocument &document, const std::optional<QUrl> &folderRoot)
{
    if (const std::optional<QUrl> &url = document.url()) {
        const QString parent = QFileInfo(sessionLocalPath(*url)).absolutePath();
        if (sessionFolderExists(parent))
            return QUrl::fromLocalFile(parent);
    }
    if (folderRoot && sessionFolderExists(sessionLocalPath(*folderRoot)))
        return *folderRoot;
    return QUrl::fromLocalFile(QDir::homePath());
}

std::optional<QUrl> TerminalSession::reportedDirectoryURL(const QString &reported)
{
    if (reported.isEmpty())
        return std::nullopt;
    const QUrl url(reported);
    // A plain path such as "/tmp" parses as a valid URL too, but without a scheme, so the scheme
    // decides between taking it as a URL and as a path.
    if (url.isValid() && url.scheme() == QLatin1String("file"))
        return url;
    return QUrl::fromLocalFile(reported);
}

QString TerminalSession::exitLine(const std::optional<int> &exitCode)
{
    // Written straight to the screen, where no terminal driver adds the carriage return to a line
    // feed, so both are given. The leading pair moves off whatever line the shell left unfinished.
    if (!exitCode)
        return QStringLiteral("\r\n[shell exited]\r\n");
    return QStringLiteral("\r\n[shell exited with code %1]\r\n").arg(*exitCode);
}
