#include "Core/Plugins/WebImportProgram.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

void closeDescriptor(int &descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

QByteArray inputLine(const QString &pluginName)
{
    const QJsonObject input{{u"plugin"_qs, pluginName.left(WebImportProgram::nameLimit)}};
    return QJsonDocument(input).toJson(QJsonDocument::Compact) + '\n';
}

// The first line the program printed, as the page it describes; nothing for anything else.
std::optional<QVariantMap> pageFrom(const QByteArray &output)
{
    const qsizetype end = output.indexOf('\n');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output.left(end < 0 ? output.size() : end), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

} // namespace

WebImportProgram::WebImportProgram(QString program, QObject *parent) : QObject(parent), m_program(std::move(program))
{
}

WebImportProgram::~WebImportProgram()
{
    cancel();
}

void WebImportProgram::install()
{
    PluginWebImport::setPresenter([this](const QString &pluginName, PluginWebImport::Completion completion) {
        present(pluginName, std::move(completion));
    });
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &WebImportProgram::cancel);
}

void WebImportProgram::present(const QString &pluginName, PluginWebImport::Completion completion)
{
    if (m_completion || !start(pluginName)) {
        completion(std::nullopt);
        return;
    }
    m_completion = std::move(completion);
}

bool WebImportProgram::start(const QString &pluginName)
{
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t everySignal;
    sigset_t noSignal;
    sigfillset(&everySignal);
    sigemptyset(&noSignal);
    posix_spawnattr_setsigdefault(&attributes, &everySignal);
    posix_spawnattr_setsigmask(&attributes, &noSignal);
    // A group of its own, so that it and the browser's helpers end together.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const QByteArray program = m_program.toLocal8Bit();
    char *arguments[] = {const_cast<char *>(program.constData()), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    if (error != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return false;
    }
    // The line fits the pipe's buffer whole (the name is cut to fit), so this never waits.
    const QByteArray line = inputLine(pluginName);
    [[maybe_unused]] const ssize_t written = ::write(input[1], line.constData(), size_t(line.size()));
    ::close(input[1]);

    m_pid = pid;
    m_output = output[0];
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    m_received.clear();
    m_outputNotifier = std::make_unique<QSocketNotifier>(m_output, QSocketNotifier::Read);
    connect(m_outputNotifier.get(), &QSocketNotifier::activated, this, &WebImportProgram::readOutput);
    if (m_pidfd >= 0) {
        m_endNotifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
        connect(m_endNotifier.get(), &QSocketNotifier::activated, this, &WebImportProgram::ended);
    }
    return true;
}

bool WebImportProgram::drainOutput()
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(m_output, buffer, sizeof buffer);
        if (count > 0)
            m_received.append(buffer, count);
        else if (count == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

void WebImportProgram::readOutput()
{
    if (!drainOutput())
        return;
    m_outputNotifier->setEnabled(false);
    // Without a pidfd, the end of the output stands for the program's end.
    if (m_pidfd < 0)
        ended();
}

void WebImportProgram::ended()
{
    drainOutput();
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    const bool cleanExit = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Whatever of the browser engine's helpers outlived it goes with it.
    ::kill(-m_pid, SIGKILL);
    m_pid = -1;
    closeChannels();
    finish(cleanExit ? pageFrom(m_received) : std::nullopt);
}

void WebImportProgram::cancel()
{
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    closeChannels();
    finish(std::nullopt);
}

void WebImportProgram::closeChannels()
{
    m_outputNotifier.reset();
    m_endNotifier.reset();
    closeDescriptor(m_output);
    closeDescriptor(m_pidfd);
}

void WebImportProgram::finish(const std::optional<QVariantMap> &page)
{
    if (PluginWebImport::Completion completion = std::exchange(m_completion, {}))
        completion(page);
}
