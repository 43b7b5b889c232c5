/*
 * Ties a window to its agent conversation, which is built on the first call of conversation() and
 * reused afterwards. The toggle and the automatic start both end in showAndStart(), the latter
 * after a look-up on a pool thread. File events and shut-down use a conversation only if one
 * exists, so neither creates it.
 */
#include "Core/Agent/WindowAgent.h"

#include "Core/Agent/AgentSession.h"
#include "Core/Agent/AgentTranscriptStore.h"
#include "Core/Agent/AgentTriggers.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"

#include <QDir>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

WindowAgent::WindowAgent(Workspace &workspace) : QObject(&workspace), m_workspace(workspace) {}

WindowAgent::~WindowAgent() = default;

ClaudeConversation &WindowAgent::conversation()
{
    if (m_conversation)
        return *m_conversation;
    // The store may be here already, since discardPersisted() makes one without a conversation.
    if (!m_store)
        m_store = std::make_unique<AgentTranscriptStore>();
    m_conversation =
        new ClaudeConversation(m_workspace.scope(), *m_store, m_workspace.defaults(), [this] { return context(); }, this);
    AgentTriggers &triggers = m_conversation->triggers();
    // The callbacks hold a guarded pointer, so once the window is gone they give no file and an
    // empty fingerprint.
    const QPointer<Workspace> window(&m_workspace);
    triggers.activeFile = [window]() -> std::optional<QString> {
        if (!window || !window->activeDocument())
            return std::nullopt;
        return window->activeDocument()->displayName();
    };
    triggers.fingerprint = [window] { return window ? fingerprint(*window) : QString(); };
    connect(m_conversation, &ClaudeConversation::mayWriteToDiskChanged, this, [this] {
        m_workspace.noteExternalWriter(Workspace::ExternalWriter::agent, m_conversation->mayWriteToDisk());
    });
    // Sent after the callbacks and the writer connection are set, so listeners receive a fully
    // wired conversation.
    emit conversationMade();
    return *m_conversation;
}

ClaudeConversation::Context WindowAgent::context() const
{
    ClaudeConversation::Context context;
    const std::optional<QUrl> root = m_workspace.folders().activeFolderRoot();
    // Without an active root, or with one that is not a local file, the agent works in the home
    // folder.
    context.directory = root && root->isLocalFile() ? root->toLocalFile() : QDir::homePath();
    context.socketPath = m_workspace.editorContextSocketPath();
    context.defaultTrust = AppSettings::shared().agentTrust();
    context.executable = program;
    return context;
}

// With A active, 12 characters long and clean, and B 5 long and dirty, the text is
// "A|A:12:0,B:5:1". It follows lengths and dirty flags, not the characters themselves.
QString WindowAgent::fingerprint(const Workspace &workspace)
{
    const auto id = [](const EditorDocument &document) {
        return document.id().toString(QUuid::WithoutBraces).toUpper();
    };
    QStringList entries;
    for (const EditorDocument *document : workspace.documents())
        entries << id(*document) + u':' + QString::number(document->textStorage().length()) + u':' +
                       (document->isDirty() ? u'1' : u'0');
    const EditorDocument *active = workspace.activeDocument();
    return (active ? id(*active) : QStringLiteral("-")) + u'|' + entries.join(u',');
}

void WindowAgent::startIfSetTo()
{
    // The switch alone, read without the conversation: a window that does not start its agent
    // does not read its transcript either.
    if (!AgentTriggers(m_workspace.scope(), m_workspace.defaults()).autostart())
        return;
    // The window may close during the look-up, so the pointer is tested again back on the main
    // thread.
    const QPointer<WindowAgent> self(this);
    QThreadPool::globalInstance()->start(QRunnable::create([self] {
        // The result is dropped; the call is here so that the look-up runs off the main thread.
        static_cast<void>(AgentSession::loginEnvironment());
        // Queued on the application object, so the worker never has to use `self` as a receiver.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->startFromStopped();
            },
            Qt::QueuedConnection);
    }));
}

// The person may have started the agent during the look-up. Any state but stopped, a failure
// included, is left as it is.
void WindowAgent::startFromStopped()
{
    if (conversation().state() == ClaudeConversation::State::stopped())
        showAndStart();
}

void WindowAgent::showAndStart()
{
    m_workspace.setRightPanel(SidebarPanel::agent());
    m_workspace.chrome().setShowRightDock(true);
    m_workspace.chrome().persist();
    conversation().start();
}

void WindowAgent::toggle()
{
    if (conversation().state().isAlive())
        conversation().stop();
    else
        showAndStart();
}

void WindowAgent::noteFileEvent(AgentTrigger trigger, const EditorDocument &document)
{
    // Tests the pointer instead of calling conversation(), which would create one and read its
    // transcript.
    if (!m_conversation || m_workspace.isRunningAgentTool)
        return;
    if (trigger != AgentTrigger::fileSaved && trigger != AgentTrigger::fileOpened)
        return;
    AgentTriggers &triggers = m_conversation->triggers();
    if (triggers.isAgentRunning())
        triggers.noteFile(trigger, document.displayName());
}

// The wait follows the stop, so that writes already handed to the store by then are finished.
void WindowAgent::shutDown()
{
    if (!m_conversation)
        return;
    m_conversation->stop();
    m_store->waitForWrites();
}

void WindowAgent::discardPersisted()
{
    if (m_conversation) {
        m_conversation->triggers().discardPersisted();
    } else {
        // Temporary triggers reach the saved keys without building a conversation.
        AgentTriggers triggers(m_workspace.scope(), m_workspace.defaults());
        triggers.discardPersisted();
    }
    if (!m_store)
        m_store = std::make_unique<AgentTranscriptStore>();
    m_store->forget(m_workspace.scope());
}
