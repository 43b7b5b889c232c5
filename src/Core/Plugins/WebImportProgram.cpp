#include "Core/Plugins/WebImportProgram.h"

#include "Core/Plugins/PluginLog.h"
#include "Platform/BlockingProcess.h"
#include "Platform/ProcessSpawn.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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

// Why the import gave the plug-in nothing, for the log; nothing to say after an orderly end.
QString failureOf(const ProcessSpawn::Exit &exit, const QByteArray &output)
{
    if (exit.signalled)
        return u"ended by signal %1"_qs.arg(exit.status);
    if (exit.status != 0)
        return u"ended with status %1"_qs.arg(exit.status);
    if (!output.isEmpty() && !pageFrom(output))
        return u"printed something other than a page"_qs;
    return {};
}

} // namespace

WebImportProgram::WebImportProgram(QString program, EndWatch watch, QObject *parent)
    : QObject(parent), m_program(std::move(program)), m_watch(watch)
{
    m_look.setInterval(lookIntervalMs);
    connect(&m_look, &QTimer::timeout, this, &WebImportProgram::lookForEnd);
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
    // The input is a socket, so that its one write can be told not to raise SIGPIPE when the
    // program is gone before it reads.
    int input[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return false;
    const ProcessDescriptor inputOurs(input[0]);
    ProcessDescriptor inputTheirs(input[1]);
    std::optional<ProcessSpawn::Pipe> output = ProcessSpawn::makePipe();
    if (!output)
        return false;
    // A group of its own, so that it and the browser's helpers end together; its log is the
    // editor's.
    const ProcessSpawn::Spawn spawn{m_program, {}, {}, BlockingProcess::currentEnvironment(),
                                    ProcessSpawn::Grouping::group};
    const std::optional<pid_t> pid = ProcessSpawn::start(spawn, inputTheirs.get(), output->write.get(), STDERR_FILENO);
    inputTheirs.reset();
    output->write.reset();
    if (!pid)
        return false;
    // The line fits the socket's buffer whole (the name is cut to fit).
    const QByteArray line = inputLine(pluginName);
    [[maybe_unused]] const ssize_t written = ::send(inputOurs.get(), line.constData(), size_t(line.size()),
                                                    MSG_NOSIGNAL | MSG_DONTWAIT);

    m_pid = *pid;
    m_output = std::move(output->read);
    ProcessSpawn::setNonBlocking(m_output.get());
    m_received.clear();
    m_outputNotifier = std::make_unique<QSocketNotifier>(m_output.get(), QSocketNotifier::Read);
    connect(m_outputNotifier.get(), &QSocketNotifier::activated, this, &WebImportProgram::readOutput);
    watchEnd();
    return true;
}

void WebImportProgram::watchEnd()
{
    if (m_watch == EndWatch::pidfd)
        m_pidfd.reset(ProcessSpawn::openPidfd(m_pid));
    if (!m_pidfd.isOpen()) {
        m_look.start();
        return;
    }
    m_endNotifier = std::make_unique<QSocketNotifier>(m_pidfd.get(), QSocketNotifier::Read);
    connect(m_endNotifier.get(), &QSocketNotifier::activated, this, &WebImportProgram::ended);
}

bool WebImportProgram::drainOutput()
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(m_output.get(), buffer, sizeof buffer);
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
    // The output ends with the program, unless it closed it first; a look tells at once.
    if (!m_pidfd.isOpen())
        lookForEnd();
}

void WebImportProgram::lookForEnd()
{
    if (m_pid > 0 && ProcessSpawn::hasEnded(m_pid))
        ended();
}

void WebImportProgram::ended()
{
    drainOutput();
    // Whatever of the browser engine's helpers outlived it goes with it, while its unreaped
    // end keeps the group's number from being given to another.
    ::kill(-m_pid, SIGKILL);
    // It has ended: this reaps it at once.
    const ProcessSpawn::Exit exit = ProcessSpawn::reap(std::exchange(m_pid, -1));
    closeChannels();
    const QString failure = failureOf(exit, m_received);
    if (!failure.isEmpty())
        qCWarning(lcPlugins).noquote() << u"The web import program %1; the plug-in gets nothing"_qs.arg(failure);
    finish(failure.isEmpty() ? pageFrom(m_received) : std::nullopt);
}

void WebImportProgram::cancel()
{
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        ProcessSpawn::reap(std::exchange(m_pid, -1));
    }
    closeChannels();
    finish(std::nullopt);
}

void WebImportProgram::closeChannels()
{
    m_look.stop();
    m_outputNotifier.reset();
    m_endNotifier.reset();
    m_output.reset();
    m_pidfd.reset();
}

void WebImportProgram::finish(const std::optional<QVariantMap> &page)
{
    if (PluginWebImport::Completion completion = std::exchange(m_completion, {}))
        completion(page);
}
