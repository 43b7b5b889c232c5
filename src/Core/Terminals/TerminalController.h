#pragma once

#include "Core/Folders/WorkspaceFolder.h"
#include "Core/Terminals/NewTerminalResolution.h"
#include "Core/Terminals/TerminalBinding.h"
#include "Core/Terminals/TerminalGroups.h"
#include "Core/Terminals/TerminalResolution.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class EditorDocument;
class TerminalSession;
class Workspace;

// The terminals of one window's terminal panel: it starts, reuses, numbers, arranges in split
// groups and closes them, and decides which one belongs on screen for the active tab, or that
// the panel should ask what a new one is bound to. Every window, the detached one too, makes
// one as it is made, so making it starts nothing: a shell runs only once a terminal is asked
// for. It owns its sessions. Main thread only.
//
// A terminal counts as pinned when the user pinned it or when it is bound to a folder; pinned
// terminals outlive their document's tab, and a tab that reopens the file takes them over.
class TerminalController : public QObject {
    Q_OBJECT

public:
    // One open session as the adoption rule sees it.
    struct AdoptionCandidate {
        TerminalBinding binding;
        std::optional<QUrl> file;
        bool isPinned = false;
    };
    // A plug-in's terminal, and whether it was started for this request.
    struct PluginTerminal {
        TerminalSession *session = nullptr;
        bool isNew = false;
    };

    explicit TerminalController(Workspace &workspace, QObject *parent = nullptr);
    ~TerminalController() override;

    // --- State -----------------------------------------------------------------------------
    // Every terminal of the panel, in the order they were installed.
    const QList<TerminalSession *> &openSessions() const { return m_openSessions; }
    const TerminalGroups &groups() const { return m_groups; }
    // For the arrangement the views make by hand (moving a pane within its group).
    void setGroups(const TerminalGroups &groups);
    // The panel shows the chooser for an additional terminal.
    bool isAskingForNewTerminal() const { return m_isAskingForNewTerminal; }
    void setAskingForNewTerminal(bool asking);
    // The panel shows the chooser for the next pane of a split.
    bool isAskingForSplit() const { return m_isAskingForSplit; }
    void setAskingForSplit(bool asking);
    // The user once picked a document terminal: from then on the window starts document
    // terminals by itself even when it has folders.
    bool prefersDocumentTerminals() const { return m_prefersDocumentTerminals; }

    // The group on screen; empty when the active index lies outside the groups.
    TerminalPanes panes() const;
    // The open session of the focused pane on screen.
    TerminalSession *selectedSession() const;
    // The open sessions of the panes on screen, column by column.
    QList<TerminalSession *> visibleSessions() const;
    // Group by group and pane by pane, then the sessions no group holds: the order of the
    // picker, the arrangement menu and the editor tools' terminal list.
    QList<TerminalSession *> orderedSessions() const;
    // Nothing on screen, or the chooser for another terminal: toggling the panel hides it.
    bool isAskingWhatToBindTo() const;
    TerminalSession *session(const QUuid &id) const;
    // The session's group has more than one pane.
    bool isInSplit(const TerminalSession &session) const;
    // The window's folders, in order, that no ordinary terminal is bound to (a plug-in's
    // terminal in a folder does not count).
    QList<WorkspaceFolder> availableFolders() const;

    static NewTerminalResolution newTerminalResolution(const std::optional<QUuid> &activeDocument,
                                                       const QList<QUrl> &folders);
    // The binding of the pinned terminal a reopened file should take over: one bound to a tab
    // that is gone, whose file is `file` with "." and ".." taken out on both sides.
    static std::optional<TerminalBinding> sessionToAdopt(const std::optional<QUrl> &file,
                                                         const QList<AdoptionCandidate> &candidates,
                                                         const QSet<QUuid> &openDocumentIDs);

    // --- Choosing what is on screen (each answers the session to focus, or none) -------------
    // Keeps a focused folder terminal, else shows or starts the active document's terminal,
    // else keeps the selection; none means the panel asks. Changes nothing while a chooser is up.
    TerminalSession *resolveSelection();
    // Starts a terminal for the active document, or for the only folder, without asking;
    // otherwise sets the panel asking and answers none.
    TerminalSession *requestNewTerminal();

    // --- Starting (each answers the session now on screen and focused in its group) ----------
    // Unless `alwaysNew`, reuses the document's terminal or adopts a pinned one its file left.
    TerminalSession *startDocumentTerminal(EditorDocument &document, bool remember, bool alwaysNew);
    // Unless `alwaysNew`, reuses the folder's terminal. A folder that is no longer one of the
    // window's starts nothing: the panel asks instead.
    TerminalSession *startFolderTerminal(const WorkspaceFolder &folder, bool alwaysNew);
    // Always a new terminal, beside the focused pane when its group can take one.
    TerminalSession *splitTerminal(EditorDocument &document);
    TerminalSession *splitTerminal(const WorkspaceFolder &folder);
    // Reuses the plug-in's terminal of that name in that folder, else starts one numbered among
    // the terminals of that name there.
    PluginTerminal startPluginTerminal(const QString &pluginID, const QString &name, const QUrl &folder);
    // A fresh terminal like `session` (binding, name, folder, file, plug-in), for text that must
    // not be typed into a program running in `session`.
    TerminalSession *startAnother(const TerminalSession &session);

    // --- Acting on terminals ---------------------------------------------------------------
    // Puts an open session's group on screen with its pane focused, leaving any chooser.
    void select(TerminalSession &session);
    // Focuses the session's pane and makes its group the one on screen; the choosers stay.
    void focusPane(const TerminalSession &session);
    // Asks for the next pane of the split on screen; false when its group cannot take one.
    bool requestSplitTerminal();
    // The chooser on screen is to take the keyboard, as the user asked for it: a terminal
    // asked for that the panel must ask about takes the keyboard as a started one would.
    void focusChooser();
    void join(const TerminalSession &session, const TerminalSession &beside);
    void separate(const TerminalSession &session);
    // Moves the session's group before `before`'s group; to the end without one.
    void place(const TerminalSession &session, const TerminalSession *before);
    // A fresh shell in the same terminal: a folder terminal in its folder, a document terminal
    // in its document's folder with the document's file. Also for the right dock's agents.
    void restart(TerminalSession &session);
    // Ends and forgets an open session; `askingWhatIsNext` makes the panel ask for the next
    // terminal while others remain.
    void close(TerminalSession &session, bool askingWhatIsNext);
    // Ends every terminal, as the window closes or the application quits.
    void closeAllSessions();

signals:
    // Something the views show changed; at most once per turn of the event loop.
    void changed();
    // The views give the chooser they show the keyboard, once it is drawn.
    void chooserFocusRequested();

private:
    TerminalSession *install(TerminalSession *session, bool splitting);
    TerminalSession *makeSession(const TerminalBinding &binding, int instance, const QString &name,
                                 const QUrl &workingDirectory, const std::optional<QString> &pluginID,
                                 const std::optional<QUrl> &file);
    TerminalSession *makeDocumentSession(EditorDocument &document);
    TerminalSession *makeFolderSession(const WorkspaceFolder &folder);
    // Among every terminal of the binding, or, for plug-in terminals, those of that name there.
    int nextInstance(const TerminalBinding &binding, const std::optional<QString> &name = std::nullopt) const;
    TerminalSession *adoptPinnedSession(EditorDocument &document, const TerminalBinding &binding);
    TerminalSession *firstSession(const TerminalBinding &binding) const;
    TerminalSession *show(const TerminalBinding &binding);
    TerminalSession *showSession(TerminalSession *session);
    std::optional<WorkspaceFolder> windowFolder(const QUrl &url) const;
    QList<WorkspaceFolder> workspaceFolders() const;
    std::optional<QUrl> folderRoot() const;
    void detach(TerminalSession &session);
    void stopWatchingIfIdle();
    void noteTerminalWriter(bool isActive);
    void noteChanged();

    QPointer<Workspace> m_workspace;
    QList<TerminalSession *> m_openSessions;
    TerminalGroups m_groups;
    bool m_isAskingForNewTerminal = false;
    bool m_isAskingForSplit = false;
    bool m_prefersDocumentTerminals = false;
    bool m_changePending = false;
};
