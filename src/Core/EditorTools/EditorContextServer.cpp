/*
 * Joins two threads: the socket side runs on a thread of its own, while the tools run on the
 * thread this object lives on. The start method checks the folder, sweeps leftovers, opens the
 * listener, and only then brings up the thread and hands it the descriptor. A request takes the
 * opposite path: the JSON-RPC layer calls evaluate on the server's thread, which posts the call
 * here, where it waits its turn in m_toolCalls. After stop the thread and the connections object
 * stay in place, so a later start reuses them together with the reserved path.
 */
#include "Core/EditorTools/EditorContextServer.h"

#include "Core/Edition/Edition.h"
#include "Core/EditorTools/EditorContextConnections.h"
#include "Core/EditorTools/EditorPermissionTool.h"
#include "Core/EditorTools/MCPService.h"
#include "Core/Workspace/Workspace.h"

#include "Platform/AppPaths.h"
#include "Platform/UnixSocket.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t privateFolderMode = S_IRWXU;
constexpr mode_t socketFileMode = S_IRUSR | S_IWUSR;

// Twelve lowercase hexadecimal digits of a fresh UUID and ".sock".
QString freshSocketName()
{
    // Id128 gives the digits without braces or dashes, so the name is 12 + 5 = 17 bytes, which
    // matters because the whole path has to fit in pathLimit.
    return QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128).left(12)) + QStringLiteral(".sock");
}

bool modifiedBefore(const struct stat &status, time_t cutOff)
{
    // The comparison is strict and in whole seconds: an entry exactly 86,400 seconds old stays,
    // one of 86,401 goes.
    return status.st_mtim.tv_sec < cutOff;
}

// Removes one entry of the socket folder, not following it where it is a link.
void removeFolderEntry(const QString &path, const struct stat &status)
{
    // The status has to come from lstat. A link to a folder is then not a directory here, so the
    // link is unlinked and its target stays untouched.
    if (S_ISDIR(status.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(QFile::encodeName(path).constData());
}

} // namespace

QString EditorContextServer::threadName()
{
    return QStringLiteral("com.halvenor.editor-context-server");
}

// Whether the bodies are the window's own is decided by address, so it must be asked of the
// reference passed in: m_bodies is a copy and never has the address of routes(). A caller passing
// an equal copy of that table gets the plain synchronous path.
EditorContextServer::EditorContextServer(Workspace &workspace, const EditorContextTools::Routes &bodies,
                                         QObject *parent)
    : QObject(parent),
      m_workspace(&workspace),
      m_bodies(bodies),
      m_runsWindowTools(&bodies == &EditorContextTools::routes()),
      m_service(std::make_shared<const MCPService>(
          EditorContextTools::catalogue(),
          // Called only on the server's thread, which this object outlives.
          [this](const QString &name, const QJsonObject &arguments, pid_t caller, auto completion) {
              evaluate(name, arguments, caller, std::move(completion));
          },
          MCPService::bundleVersion()))
{
}

EditorContextServer::~EditorContextServer()
{
    // Has to come before quit: stop blocks on a call run by the thread's event loop and would wait
    // forever once that loop had ended.
    stop();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

std::expected<QString, EditorContextServer::Failure> EditorContextServer::start()
{
    if (m_socketPath)
        return *m_socketPath;
    return bind();
}

void EditorContextServer::stop()
{
    if (m_connections) {
        // Must precede the blocking call below, which waits for the server's thread. If that
        // thread were held in a write to a stalled client, this one would stand still with it for
        // up to sendTimeoutMs.
        m_connections->interruptWrites();
        QMetaObject::invokeMethod(
            m_connections, [connections = m_connections] { connections->closeAll(); }, Qt::BlockingQueuedConnection);
    }
    if (m_socketPath)
        ::unlink(QFile::encodeName(*m_socketPath).constData());
    m_socketPath.reset();
}

std::expected<QString, EditorContextServer::Failure> EditorContextServer::socketDirectory()
{
    const std::expected<QString, AppPaths::Error> runtime = AppPaths::runtime();
    if (!runtime)
        return std::unexpected(Failure::folder(runtime.error().message));
    const QString folder = *runtime + QStringLiteral("/halvenor-mcp");
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), privateFolderMode) != 0 && errno != EEXIST)
        return std::unexpected(Failure::folder(QStringLiteral("The folder “%1” could not be created.").arg(folder)));
    // Ours, a real folder, or nothing: whoever could swap in a link or enter it could take the
    // place of a window's socket.
    struct stat status = {};
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return std::unexpected(Failure::folder(
            QStringLiteral("The folder “%1” is not a folder of yours, so the editor tools keep no socket there.")
                .arg(folder)));
    // The mask covers the set-id and sticky bits too, so 0755 and 01700 alike are brought to 0700.
    // It also repairs a folder just made under a umask that took owner bits away.
    if ((status.st_mode & 07777) != privateFolderMode && ::chmod(encoded.constData(), privateFolderMode) != 0)
        return std::unexpected(
            Failure::folder(QStringLiteral("The folder “%1” could not be made private.").arg(folder)));
    return folder;
}

void EditorContextServer::sweepStaleSockets(const QString &folder, const std::optional<QString> &keep)
{
    const time_t cutOff = std::time(nullptr) - staleAfterSeconds;
    // QDir leaves out sockets and broken links unless System is asked for, and dot files unless
    // Hidden is.
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (path == keep)
            continue;
        const QByteArray encoded = QFile::encodeName(path);
        struct stat status = {};
        // An entry can vanish between the listing and this call, for instance when another window
        // sweeps the same folder.
        if (::lstat(encoded.constData(), &status) != 0)
            continue;
        // A socket's time stands still while it is in use: only asking tells a live one from
        // one whose server has gone.
        if (S_ISSOCK(status.st_mode)) {
            if (UnixSocket::refusesConnections(encoded))
                ::unlink(encoded.constData());
            continue;
        }
        if (modifiedBefore(status, cutOff))
            removeFolderEntry(path, status);
    }
}

std::expected<QString, EditorContextServer::Failure> EditorContextServer::bind()
{
    if (Edition::isStore())
        return std::unexpected(Failure::unavailableInThisEdition());
    const std::expected<QString, Failure> folder = socketDirectory();
    if (!folder)
        return std::unexpected(folder.error());
    sweepStaleSockets(*folder, m_reservedPath);

    // A restart takes the old path, and the sweep above was told to spare it. On a first bind
    // nothing is reserved, and an empty optional equals no path, so nothing is spared.
    const QString path = m_reservedPath.value_or(*folder + QLatin1Char('/') + freshSocketName());
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() > pathLimit)
        return std::unexpected(Failure::socketPathTooLong(path));
    ::unlink(encoded.constData());
    // Binding fails while a file exists at the path, hence the removal just before. The thread is
    // started only after this succeeds, so a failed bind leaves no thread behind.
    const std::expected<int, UnixSocketError> listener = UnixSocket::listen(encoded, backlog, socketFileMode);
    if (!listener)
        return std::unexpected(Failure::systemCall(listener.error()));

    startThread();
    QMetaObject::invokeMethod(
        m_connections, [connections = m_connections, descriptor = *listener] { connections->listen(descriptor); },
        Qt::BlockingQueuedConnection);
    m_socketPath = path;
    m_reservedPath = path;
    return path;
}

void EditorContextServer::startThread()
{
    if (m_thread)
        return;
    m_thread = new QThread(this);
    m_thread->setObjectName(threadName());
    // Made without a parent, since Qt refuses to move an object that has one to another thread.
    // Its deletion is therefore tied to the thread's finished signal.
    m_connections = new EditorContextConnections(m_service);
    m_connections->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_connections, &QObject::deleteLater);
    m_thread->start();
}

void EditorContextServer::evaluate(const QString &name, const QJsonObject &arguments, pid_t caller,
                                   std::function<void(std::expected<QJsonObject, EditorContextTools::Failure>)> completion)
{
    // Events from one thread to one receiver keep their order, so calls queue as they came.
    QMetaObject::invokeMethod(
        this,
        [this, name, arguments, caller, completion = std::move(completion)]() mutable {
            // A permission question waits for the person, as long as it takes: it stands aside
            // so that the calls behind it, the agent's own among them, are answered meanwhile.
            if (m_runsWindowTools && m_workspace && name == EditorPermissionTool::name())
                return EditorPermissionTool::request(arguments, caller, *m_workspace,
                                                     [completion](const QJsonObject &answer) { completion(answer); });
            // Counted here on the receiving thread, right before queuing, so no other call can
            // slip in between check and insertion.
            if (m_toolCalls.waiting() >= EditorToolCallQueue::waitingLimit)
                return completion(std::unexpected(EditorContextTools::Failure::tooManyWaiting(EditorToolCallQueue::waitingLimit)));
            m_toolCalls.enqueueDeferred([this, name, arguments, completion = std::move(completion)](const EditorToolCallQueue::Done &done) {
                // Asked when the call's turn comes, not when it was queued, because the window may
                // have closed in between. Every branch answers first and then calls done.
                if (!m_workspace) {
                    completion(std::unexpected(EditorContextTools::Failure::noActiveTab()));
                    return done();
                }
                if (!m_runsWindowTools) {
                    completion(EditorContextTools::call(name, arguments, *m_workspace, m_bodies));
                    return done();
                }
                // A search goes to a worker, and the window takes input until it answers.
                EditorContextTools::start(name, arguments, *m_workspace,
                                          [completion, done](std::expected<QJsonObject, EditorContextTools::Failure> result) {
                                              completion(std::move(result));
                                              done();
                                          });
            });
        },
        Qt::QueuedConnection);
}
