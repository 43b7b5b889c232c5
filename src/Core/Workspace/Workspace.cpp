/*
 * Holds a window's model: its open documents, the groups that show them, the chosen panels, and
 * the helpers for folders, terminals, symbols, plug-ins and the agent. The constructor ends in
 * wireObservation, which makes many of those helpers and forwards their changes to the window's
 * one `changed` signal. The window's own state goes through publish, which stores a value, emits
 * its particular signal and then `changed`. Lookups start from the active group's ID, find the
 * group, and resolve its document IDs through the document index.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Agent/ClaudeCodeSetup.h"
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/EditorTools/EditorContextServer.h"
#include "Core/EditorTools/WindowEditorTools.h"
#include "Core/Find/FindState.h"
#include "Core/Find/PathKey.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Session/WindowSession.h"
#include "Core/Terminals/DockTerminals.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/TextChangeDebounce.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/LogCategories.h"
#include "Platform/MainThread.h"
#include "Platform/NotificationHub.h"
#include "Text/TextCopy.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QStandardPaths>

#include <algorithm>

// A window starts with one group, which is the active one. Members are initialised in the order of
// their declaration, so m_groups has to be declared before m_activeGroupID, which reads its first
// entry.
Workspace::Workspace(UserDefaults &defaults, std::optional<QString> documentsDirectory,
                     std::unique_ptr<SessionSnapshotStore> snapshots, BookmarkStore &bookmarks,
                     BookmarkLibrary &bookmarkLibrary, const WindowScope &scope, const ApplicationPresenters &presenters,
                     QObject *parent)
    : QObject(parent),
      m_groups{EditorGroup{}},
      m_activeGroupID(m_groups.first().id),
      m_find(new FindState(this)),
      m_chrome(new WindowChrome(scope, defaults, this)),
      m_agent(new WindowAgent(*this)),
      m_editorTools(std::make_unique<WindowEditorTools>(*this)),
      m_scope(scope),
      m_defaults(defaults),
      m_documentsDirectory(std::move(documentsDirectory)),
      m_session(new WindowSession(std::move(snapshots), defaults, manifestKey(), this)),
      m_bookmarks(bookmarks),
      m_bookmarkLibrary(bookmarkLibrary),
      m_alerts(presenters.alerts),
      m_filePanels(presenters.filePanels),
      m_textPrompts(presenters.textPrompts)
{
    // Wiring waits for the body because it hands out members such as m_defaults, m_alerts and
    // m_session, which must all be set by then.
    wireObservation();
}

Workspace::~Workspace()
{
    // The plug-ins end while the window's presenters, which they may still ask, are there.
    delete m_plugins;
    // Cleared so that anything still run during the rest of the teardown finds null and not a
    // deleted object.
    m_plugins = nullptr;
    if (externalChangeTimer)
        externalChangeTimer->stop();
}

// The length is divided by 1024 for display: 5,242,880 reads as 5120 KB, against a limit of 4096
// KB, which is 4,194,304.
QString Workspace::VirtualError::message() const
{
    return QStringLiteral("That text is %1 KB; the limit for a plugin buffer is 4096 KB.").arg(tooLargeLength / 1024);
}

// Qt lists the folder meant for writing first, so that one is taken; an empty list means the
// platform names none.
std::optional<QString> Workspace::defaultDocumentsDirectory()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (folders.isEmpty())
        return std::nullopt;
    return folders.first();
}

void Workspace::wireObservation()
{
    // Every action is bound to this object, so none runs once the window's model is gone.
    wireFolders();
    wireExternalOpening();
    connect(&m_bookmarkLibrary, &BookmarkLibrary::changed, this, &Workspace::changed);
    connect(&m_bookmarkLibrary, &BookmarkLibrary::editRefused, this, &Workspace::noteBookmarkEditRefused);
    connect(m_find, &FindState::changed, this, &Workspace::changed);
    wireFindInFiles();
    connect(m_chrome, &WindowChrome::changed, this, &Workspace::changed);
    // The flag passed in is ignored and the chrome is asked again, which leaves
    // isEditorAreaCollapsed as the one place that decides what collapsed means.
    m_chrome->setFullHeightDidChange([this](bool) { applyEditorAreaCollapsed(isEditorAreaCollapsed()); });
    m_terminals = new TerminalController(*this, this);
    connect(m_terminals, &TerminalController::changed, this, &Workspace::changed);
    m_dockTerminals = new DockTerminals(this);
    connect(m_dockTerminals, &DockTerminals::changed, this, &Workspace::changed);
    m_claudeCodeSetup = new ClaudeCodeSetup(m_defaults, m_alerts, this);
    // The particular signal goes out before the general one, the same order that publish keeps.
    connect(m_claudeCodeSetup, &ClaudeCodeSetup::offersChanged, this, [this] {
        emit offersClaudeCodeSetupChanged();
        emit changed();
    });
    // This makes only the window's side of the plug-ins; the manager itself waits for the first
    // call of manager().
    m_plugins = new WindowPlugins(*this, m_alerts, m_filePanels);
    // The mirrors follow the conversation from the moment it exists, whoever made it.
    connect(m_agent, &WindowAgent::conversationMade, this, [this] {
        // The lambda below captures the conversation this reference names, not a local copy, so it
        // can go on running after this handler has returned.
        const ClaudeConversation &conversation = m_agent->conversation();
        const auto mirror = [this, &conversation] {
            publish(m_agentState, conversation.state(), &Workspace::agentStateChanged);
            publish(m_agentIsBusy, conversation.isBusy(), &Workspace::agentIsBusyChanged);
            publish(m_agentSpentUSD, conversation.spentUSD(), &Workspace::agentSpentUSDChanged);
        };
        // A change in any one value publishes all three again, so listeners hear the three
        // particular signals, and `changed` three times, even where a value is the same as before.
        for (const auto signal : {&ClaudeConversation::stateChanged, &ClaudeConversation::isBusyChanged,
                                  &ClaudeConversation::spentUSDChanged})
            connect(&conversation, signal, this, mirror);
        // Run once by hand, since the signals report only later changes and the starting values
        // would otherwise be missed.
        mirror();
    });

    wireSymbols();
    connect(m_session, &WindowSession::backupDue, this, &Workspace::backUpSession);
    NotificationHub &hub = NotificationHub::shared();
    // The hub is shared by the program, so focus in another window's editor arrives here too. Only
    // an object that is one of this window's sessions counts. The cast to QObject gives a pointer
    // that can be compared with the sender's.
    connect(&hub, &NotificationHub::editorDidBecomeFirstResponder, this, [this](QObject *object) {
        for (EditorDocument *document : std::as_const(m_documents))
            for (const auto &session : document->sessions())
                if (object && dynamic_cast<QObject *>(session.get()) == object) {
                    m_folders->setFolderTreeHasKeyboard(false);
                    noteEditorFocused(*session);
                    return;
                }
    });

    wireVisitRecording();
}

// The field is set before either signal, so a slot that reads the window back sees the new value.
// Nothing is compared: an equal value is announced as well, and a caller that wants silence has to
// check first.
template <typename T>
void Workspace::publish(T &field, const T &value, void (Workspace::*signal)())
{
    field = value;
    emit(this->*signal)();
    emit changed();
}

// The index is rebuilt before the signals go out, because slots such as the symbol list's look
// documents up through it at once. A document left out of the new list is not deleted here.
void Workspace::setDocuments(const QList<EditorDocument *> &documents)
{
    for (EditorDocument *document : documents)
        document->setParent(this);
    m_documentIndex.reset(documents);
    publish(m_documents, documents, &Workspace::documentsChanged);
}

// Keeps the order of setDocuments, with list and index both updated before the signals, but adds
// to the index instead of rebuilding it.
void Workspace::appendDocument(EditorDocument *document)
{
    document->setParent(this);
    m_documents.append(document);
    m_documentIndex.append(document);
    emit documentsChanged();
    emit changed();
}

// Leaves the active group's ID alone. If that group is not in the new list, activeGroupIndex falls
// back to the first group until setActiveGroupID is called.
void Workspace::setGroups(const QList<EditorGroup> &groups) { publish(m_groups, groups, &Workspace::groupsChanged); }
void Workspace::setActiveGroupID(const QUuid &id) { publish(m_activeGroupID, id, &Workspace::activeGroupIDChanged); }
void Workspace::setShowingWelcome(bool showing) { publish(m_isShowingWelcome, showing, &Workspace::isShowingWelcomeChanged); }
void Workspace::setSidebarPanel(const SidebarPanel &panel) { publish(m_sidebarPanel, panel, &Workspace::sidebarPanelChanged); }
void Workspace::setRightPanel(const std::optional<SidebarPanel> &panel) { publish(m_rightPanel, panel, &Workspace::rightPanelChanged); }


bool Workspace::isEditorAreaCollapsed() const
{
    return m_chrome->isFullHeight();
}

// Reaches only the sessions that exist at the moment of the call.
void Workspace::applyEditorAreaCollapsed(bool collapsed)
{
    for (EditorDocument *document : std::as_const(m_documents))
        for (const auto &session : document->sessions())
            session->setEditorAreaCollapsed(collapsed);
}

ClaudeConversation &Workspace::agent()
{
    return m_agent->conversation();
}

EditorContextServer &Workspace::editorContext()
{
    return m_editorTools->server();
}

std::optional<QString> Workspace::editorContextSocketPath()
{
    return m_editorTools->socketPath();
}

// --- Lookups -------------------------------------------------------------------------------

qsizetype Workspace::activeGroupIndex() const
{
    const auto found = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                    [this](const EditorGroup &group) { return group.id == m_activeGroupID; });
    // With groups A, B and C and C active this is 2. An ID that matches no group gives 0, and so
    // does an empty list, so a caller must rule out the empty list before indexing.
    return found == m_groups.cend() ? 0 : found - m_groups.cbegin();
}

EditorDocument *Workspace::document(const QUuid &id) const
{
    return m_documentIndex.document(id);
}

// Follows the group's own order and skips an ID that has no open document, so the result can be
// shorter than the group's list.
QList<EditorDocument *> Workspace::documents(const EditorGroup &group) const
{
    QList<EditorDocument *> found;
    for (const QUuid &id : group.documentIDs)
        if (EditorDocument *open = document(id))
            found << open;
    return found;
}

EditorDocument *Workspace::activeDocument() const
{
    if (m_groups.isEmpty())
        return nullptr;
    const EditorGroup &group = m_groups.at(activeGroupIndex());
    // The selected ID may be unset or name a document that is no longer in the index; either way
    // the group's first open document stands in. With IDs a and b, a selected but closed, the
    // answer is b.
    if (group.selectedID)
        if (EditorDocument *selected = document(*group.selectedID))
            return selected;
    const QList<EditorDocument *> shown = documents(group);
    return shown.isEmpty() ? nullptr : shown.first();
}

bool Workspace::hasUnsavedChanges() const
{
    return std::any_of(m_documents.cbegin(), m_documents.cend(),
                       [](const EditorDocument *document) { return document->isDirty(); });
}

// The index is asked by PathKey's canonical path and not by the URL as given, so it has to be
// keyed the same way.
EditorDocument *Workspace::openDocument(const QUrl &url) const
{
    return m_documentIndex.documentAt(PathKey::canonicalPath(url));
}

// --- Alerts and focus ----------------------------------------------------------------------

int Workspace::ask(const Alert &alert)
{
    return m_alerts.present(alert);
}

void Workspace::presentError(const QString &message)
{
    m_alerts.presentError(message);
}

void Workspace::presentInformation(const QString &title, const QString &detail)
{
    // There is a single button, so the answer from ask carries nothing and is dropped.
    ask(Alert{Alert::Style::informational, title, detail, {QStringLiteral("OK")}});
}

// A document has its sessions by group, so the active group's ID picks the one meant here. Null
// when the group shows no document.
DocumentSession *Workspace::activeSession()
{
    EditorDocument *document = activeDocument();
    return document ? document->session(m_activeGroupID) : nullptr;
}

// While the editor area is collapsed the keyboard stays where it is.
void Workspace::focusEditor()
{
    DocumentSession *session = activeSession();
    if (session && !session->isEditorAreaCollapsed())
        session->focusTextView();
}

void Workspace::focusEditorInActiveGroup()
{
    if (!activeSession())
        return;
    // Focus moves on a later turn, and focusEditor looks the session up afresh, so it goes to
    // whichever editor is active by then. The QPointer covers a window that is destroyed in
    // between.
    MainThread::post([self = QPointer<Workspace>(this)] {
        if (self)
            self->focusEditor();
    });
}

// --- Folders -------------------------------------------------------------------------------

void Workspace::wireFolders()
{
    // The callback lets the folders ask for the active document whenever they need it, so no copy
    // has to be kept up to date.
    m_folders = new WindowFolders(m_defaults, m_scope, sessionKey() + QStringLiteral(".folder"), m_bookmarks, *m_chrome,
                                  m_alerts, m_filePanels, [this] { return activeDocument(); }, this);
    connect(m_folders, &WindowFolders::changed, this, &Workspace::changed);
    connect(m_folders, &WindowFolders::filesPanelRequested, this, [this] { setSidebarPanel(SidebarPanel::files()); });
    connect(m_folders, &WindowFolders::openRequested, this, &Workspace::openFromSidebar);
}

// --- Symbols -------------------------------------------------------------------------------

void Workspace::wireSymbols()
{
    m_symbols = new SymbolList(this);
    connect(m_symbols, &SymbolList::changed, this, &Workspace::changed);
    // The active document depends on the active group, on each group's selection and on the open
    // documents, so all three signals lead here. They go out before `changed`, so the list has
    // been told of the new document by the time general listeners run.
    const auto follow = [this] { m_symbols->setActiveDocument(activeDocument(), m_activeGroupID); };
    for (auto signal : {&Workspace::activeGroupIDChanged, &Workspace::groupsChanged, &Workspace::documentsChanged})
        connect(this, signal, m_symbols, follow);
    // Sets the starting document, which no signal has announced.
    follow();
}
