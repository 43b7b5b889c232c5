/*
 * Defines the terminal commands of a window and lays out the menu that shows them. Registration
 * binds each command ID to an action, and often to a rule for when it is enabled, a checkmark or a
 * title that changes with the state. The menu is built separately and refers to the commands by
 * the same ID strings, so a renamed ID has to change in both places. Most actions receive the
 * window's workspace when they run, while preferences and the model proxy are shared by the whole
 * application. Actions on the selected terminal look it up at that moment and keep no pointer to
 * it between runs.
 */
#include "App/Menus/TerminalMenu.h"

#include "App/MainCommands.h"
#include "App/Menus/WindowCommands.h"
#include "Core/Proxy/ProxySupervisor.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalEmulator.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"
#include "Platform/FileManager.h"
#include "Views/StatusBar/EditorToolsBadge.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>


namespace {

// The texts of this menu, translated in a context of their own.
struct TerminalMenuText {
    // Gives the struct a static tr() whose context is the name passed here. It has to stay equal
    // to the context string in terminalCommand, so that a command's first title and its changing
    // titles are looked up in the same place.
    Q_DECLARE_TR_FUNCTIONS(TerminalMenu)
};

// Builds a command in this menu's translation context. The rule may be left out, in which case an
// empty one is passed on.
Command terminalCommand(const char *id, const char *title, QList<QKeySequence> keys, WindowCommands::Perform perform,
                        WindowCommands::Rule isEnabled = {})
{
    return WindowCommands::make("TerminalMenu", id, title, std::move(keys), std::move(perform), std::move(isEnabled));
}

// The result is null when no terminal is selected, so callers test it before use.
TerminalSession *selectedTerminal(const Workspace &workspace)
{
    return workspace.terminals().selectedSession();
}

// Performs `perform` on the selected terminal, looked up when the command runs.
WindowCommands::Perform onSelectedTerminal(std::function<void(Workspace &, TerminalSession &)> perform)
{
    return [perform = std::move(perform)](Workspace &workspace) {
        // Without a selected terminal nothing happens, which is what lets the wrapped function
        // take a reference instead of a pointer. The check is needed besides the enabling rule,
        // since the selection is read again at this point.
        if (TerminalSession *session = selectedTerminal(workspace))
            perform(workspace, *session);
    };
}

// The enabling rule that goes with onSelectedTerminal: both ask selectedTerminal, so the item and
// its action agree on what is selected.
bool hasSelectedTerminal(const Workspace &workspace)
{
    return selectedTerminal(workspace) != nullptr;
}

// A checkmark bound to one preference, the same in every window.
Command preferenceSwitch(const char *id, const char *title, bool (AppSettings::*value)() const,
                         void (AppSettings::*setValue)(bool))
{
    // The getter and setter are passed as member pointers and copied into the closures. The toggle
    // reads the current value as it runs, so a change made elsewhere, such as in another window,
    // is flipped from its real state and not from a remembered one.
    return terminalCommand(id, title, {},
                           [value, setValue](Workspace &) {
                               AppSettings &settings = AppSettings::shared();
                               (settings.*setValue)(!(settings.*value)());
                           })
        .checkWhen<Workspace>([value](const Workspace &) { return (AppSettings::shared().*value)(); });
}

// The screen emptied as a full reset leaves it; a running shell redraws its prompt on Ctrl+L.
void clearTerminal(Workspace &, TerminalSession &session)
{
    TerminalEmulator *emulator = session.emulator();
    // A session can be without an emulator, and then there is no screen to empty.
    if (!emulator)
        return;
    // The reset comes before the key is sent, so that the shell's new prompt lands on the emptied
    // screen and is not wiped with it.
    emulator->reset();
    emulator->redraw();
    // The form feed is the character that Ctrl+L sends. A session whose shell has ended gets only
    // the empty screen, since nobody would answer with a prompt.
    if (session.isRunning())
        emulator->sendText(QStringLiteral("\f"));
}

// Every terminal of the selected one's document follows it; folder terminals stay open anyway.
void togglePin(Workspace &workspace, TerminalSession &selected)
{
    // The menu's rule disables the item for folder terminals too; this return keeps the action
    // itself from changing them.
    if (selected.binding().isFolder())
        return;
    // The new state is worked out once, from the selected terminal, before the loop changes that
    // terminal as well. If it is unpinned while a second terminal of the same document is pinned,
    // both end up pinned; the states are made equal, not flipped one by one.
    const bool pinned = !selected.isPinnedByUser();
    const TerminalBinding binding = selected.binding();
    for (TerminalSession *session : workspace.terminals().openSessions())
        if (session->binding() == binding)
            session->setPinnedByUser(pinned);
}

void revealWorkingDirectory(Workspace &, TerminalSession &session)
{
    // The directory the session has reported is preferred, as it can differ from the one in
    // workingDirectory(). That one serves when nothing has been reported.
    FileManager::showItem(session.reportedDirectory().value_or(session.workingDirectory()));
}

// True when the configured proxy resolves to an executable that can be run. It is asked anew each
// time, so a changed setting counts at the next check.
bool proxyIsInstalled()
{
    return AppSettings::shared().proxySupervisorSettings().configuration.runnableExecutable().has_value();
}

// A proxy that is still starting counts as running, so the menu already offers to stop it during
// the start. Any other state offers the start.
bool proxyRunsOrStarts()
{
    const ProxySupervisor::State::Kind kind = ProxySupervisor::shared().state().kind();
    return kind == ProxySupervisor::State::Kind::running || kind == ProxySupervisor::State::Kind::starting;
}

// The commands that open the terminal area and set its place and height. Their titles name what
// the next use will do, so they are worked out from the window's chrome and not stored.
void registerShowingCommands(CommandRegistry &registry)
{
    registry.add(terminalCommand("terminal.new", "&New Terminal", {QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_N)},
                                 [](Workspace &workspace) { workspace.newTerminal(); }));
    // Meta+` is GNOME's key for switching between an application's windows.
    registry.add(terminalCommand("terminal.toggle", "S&how Terminal", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_QuoteLeft)},
                                 [](Workspace &workspace) { workspace.toggleTerminal(); })
                     .titleWhen<Workspace>([](const Workspace &workspace) {
                         // The two titles put their mnemonics on different letters, H for hiding
                         // and O or H for showing is not a free choice: each has to stay clear of
                         // the other items in the menu.
                         return workspace.chrome().showTerminal() ? TerminalMenuText::tr("&Hide Terminal")
                                                                  : TerminalMenuText::tr("S&how Terminal");
                     }));
    registry.add(terminalCommand("terminal.toggleFullHeight", "Terminal at &Full Height", {},
                                 [](Workspace &workspace) { workspace.toggleTerminalFullHeight(); })
                     .titleWhen<Workspace>([](const Workspace &workspace) {
                         // The title given at registration is the one for normal height; at full
                         // height the item offers the way back.
                         return workspace.chrome().isFullHeight() ? TerminalMenuText::tr("Rest&ore Terminal Height")
                                                                  : TerminalMenuText::tr("Terminal at &Full Height");
                     }));
    // Unlike the two commands above, this one changes a preference of the application, so it shows
    // a checkmark instead of swapping its title.
    registry.add(preferenceSwitch("terminal.toggleBetweenSidePanels", "Terminal &Between Side Panels",
                                  &AppSettings::terminalBetweenSidePanels, &AppSettings::setTerminalBetweenSidePanels));
}

void registerProxyCommands(CommandRegistry &registry)
{
    // The proxy is shared by the whole application, so the workspace is ignored in the action, the
    // rule and the title alike. Without a runnable executable the item is disabled, even when the
    // title would offer to stop the proxy.
    registry.add(terminalCommand("terminal.toggleModelProxy", "Start Model &Proxy", {},
                                 [](Workspace &) { ProxySupervisor::shared().toggleByUser(); },
                                 [](const Workspace &) { return proxyIsInstalled(); })
                     .titleWhen<Workspace>([](const Workspace &) {
                         return proxyRunsOrStarts() ? TerminalMenuText::tr("Sto&p Model Proxy")
                                                    : TerminalMenuText::tr("Start Model &Proxy");
                     }));
    registry.add(preferenceSwitch("terminal.toggleProxyFollowsTerminals", "Run Model Prox&y with Terminals",
                                  &AppSettings::proxyFollowsTerminals, &AppSettings::setProxyFollowsTerminals));
}

// The window's editor tools for agents, and the set-up that lets a `claude` started by hand in a
// terminal reach them.
void registerAgentCommands(CommandRegistry &registry)
{
    registry.add(terminalCommand("terminal.toggleEditorTools", "Editor Tool&s for Agents (MCP)", {},
                                 [](Workspace &workspace) {
                                     // The switch belongs to one window's workspace, so other
                                     // windows keep their own state. The checkmark below reads the
                                     // same value.
                                     workspace.setEditorToolsEnabled(!workspace.editorToolsEnabled());
                                 })
                     .checkWhen<Workspace>([](const Workspace &workspace) { return workspace.editorToolsEnabled(); }));
    registry.add(terminalCommand("terminal.setUpClaudeCode", "Set Up Clau&de Code Integration…", {},
                                 [](Workspace &workspace) { workspace.setUpClaudeCodeIntegration(); }));
    // The status-bar badge's menu item, for keys and plug-ins too.
    registry.add(terminalCommand("terminal.copyMCPConfig", "Copy MCP Config", {}, EditorToolsBadge::copyConfiguration,
                                 [](const Workspace &workspace) { return workspace.editorToolsEnabled(); }));
    // The start and stop of the window's own agent that the toolbar and the agent panel offer,
    // for keys and plug-ins too.
    registry.add(terminalCommand("terminal.toggleClaudeAgent", "Start or Stop Claude", {},
                                 [](Workspace &workspace) { workspace.toggleClaudeAgent(); }));
}

// The two commands that move the keyboard between the terminal and the editor.
void registerFocusCommands(CommandRegistry &registry)
{
    registry.add(terminalCommand(
        "terminal.focus", "Foc&us Terminal", {},
        [](Workspace &workspace) {
            // When no session can be resolved, the focus goes to the chooser, so the keyboard
            // still reaches the terminal area. The rule below asks only that the area is shown,
            // not that it holds a terminal, and this branch covers that case.
            if (TerminalSession *session = workspace.terminals().resolveSelection())
                session->focus();
            else
                workspace.terminals().focusChooser();
        },
        [](const Workspace &workspace) { return workspace.chrome().showTerminal(); }));
    // The key is the one of the neighbouring toggle command's symbol with other modifiers. The
    // command needs an active document, since without one there is no editor to focus.
    registry.add(terminalCommand("terminal.focusEditor", "Focus &Editor",
                                 {QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_QuoteLeft)},
                                 [](Workspace &workspace) { workspace.focusEditor(); },
                                 WindowCommands::whenActiveDocument()));
}

// The commands for several terminals side by side or in a list. Each has a rule of its own,
// because panes and open sessions are counted separately.
void registerPaneCommands(CommandRegistry &registry)
{
    registry.add(terminalCommand("terminal.split", "Spli&t Terminal", {QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_5)},
                                 [](Workspace &workspace) { workspace.terminals().requestSplitTerminal(); },
                                 [](const Workspace &workspace) { return workspace.terminals().panes().canSplit(); }));
    registry.add(terminalCommand("terminal.focusNext", "Focus Ne&xt Terminal", {},
                                 [](Workspace &workspace) { workspace.focusNextTerminalPane(); },
                                 [](const Workspace &workspace) {
                                     // With a single pane there is no next one to move to, so the
                                     // item needs at least two. This counts the panes on show,
                                     // while the list command below counts the open sessions.
                                     return workspace.terminals().panes().ids().size() >= 2;
                                 }));
    registry.add(terminalCommand(
                     "terminal.toggleList", "Show Termina&l List", {},
                     [](Workspace &workspace) {
                         // The setter stores the layout.
                         workspace.chrome().setShowTerminalList(!workspace.chrome().showTerminalList());
                     },
                     [](const Workspace &workspace) { return workspace.terminals().openSessions().size() >= 2; })
                     .titleWhen<Workspace>([](const Workspace &workspace) {
                         // The title follows the window's stored choice, not whether the list has
                         // enough terminals to be useful; the rule above handles that part.
                         return workspace.chrome().showTerminalList() ? TerminalMenuText::tr("Hide Termina&l List")
                                                                      : TerminalMenuText::tr("Show Termina&l List");
                     }));
}

// The commands that act on the selected terminal. Each action is wrapped in onSelectedTerminal,
// and each rule requires a selection, so none runs on a missing session.
void registerSessionCommands(CommandRegistry &registry)
{
    registry.add(terminalCommand("terminal.restartShell", "&Restart Shell", {},
                                 onSelectedTerminal([](Workspace &workspace, TerminalSession &session) {
                                     // The restart goes through the controller, and the same
                                     // session object is used again afterwards to take the
                                     // keyboard.
                                     workspace.terminals().restart(session);
                                     session.focus();
                                 }),
                                 hasSelectedTerminal));
    registry.add(terminalCommand("terminal.clear", "&Clear Terminal", {QKeySequence(Qt::CTRL | Qt::META | Qt::Key_K)},
                                 onSelectedTerminal(clearTerminal), hasSelectedTerminal));
    registry.add(terminalCommand("terminal.togglePin", "Pin Terminal to &Keep It Open", {}, onSelectedTerminal(togglePin),
                                 [](const Workspace &workspace) {
                                     // Narrower than hasSelectedTerminal: a folder terminal is
                                     // selected but cannot be pinned, so the item is disabled for
                                     // it, in step with the early return in togglePin.
                                     const TerminalSession *session = selectedTerminal(workspace);
                                     return session && !session->binding().isFolder();
                                 })
                     .titleWhen<Workspace>([](const Workspace &workspace) {
                         const TerminalSession *session = selectedTerminal(workspace);
                         // A folder terminal stays open anyway and so reads as pinned, although
                         // its item is disabled. Without a selection the result is false and the
                         // title offers to pin.
                         const bool pinned = session && (session->binding().isFolder() || session->isPinnedByUser());
                         return pinned ? TerminalMenuText::tr("Unp&in Terminal from This Tab")
                                       : TerminalMenuText::tr("Pin Terminal to &Keep It Open");
                     }));
    registry.add(terminalCommand("terminal.close", "Close This Ter&minal", {},
                                 onSelectedTerminal([](Workspace &workspace, TerminalSession &session) {
                                     workspace.closeTerminal(session);
                                 }),
                                 hasSelectedTerminal));
    registry.add(terminalCommand("terminal.revealWorkingDirectory", "Reveal &Working Directory in File Manager", {},
                                 onSelectedTerminal(revealWorkingDirectory), hasSelectedTerminal));
}

void registerTextSizeCommands(CommandRegistry &registry)
{
    // The step is relative, 1 up and -1 down, and the size is a setting of the application, so the
    // change is not tied to the window that ran the command.
    registry.add(terminalCommand("terminal.biggerText", "Bi&gger Terminal Text", {},
                                 [](Workspace &) { AppSettings::shared().zoomTerminal(1); }));
    registry.add(terminalCommand("terminal.smallerText", "Sm&aller Terminal Text", {},
                                 [](Workspace &) { AppSettings::shared().zoomTerminal(-1); }));
}

} // namespace

void registerTerminalMenuCommands(CommandRegistry &registry)
{
    // The order of these calls does not set the order of the menu, which addTerminalMenuItems
    // decides.
    registerShowingCommands(registry);
    registerProxyCommands(registry);
    registerAgentCommands(registry);
    registerFocusCommands(registry);
    registerPaneCommands(registry);
    registerSessionCommands(registry);
    registerTextSizeCommands(registry);
}

void addTerminalMenuItems(MainCommands &commands, QMenu &terminal)
{
    // Items appear in the order of these calls and of the IDs within each list, with separators
    // between the groups. Copying the MCP configuration and toggling the Claude agent are
    // registered but get no item here.
    commands.addCommands(terminal, {"terminal.new"});
    terminal.addSeparator();
    commands.addCommands(terminal, {"terminal.toggle", "terminal.toggleFullHeight", "terminal.toggleBetweenSidePanels"});
    terminal.addSeparator();
    commands.addCommands(terminal,
                {"terminal.toggleModelProxy", "terminal.toggleProxyFollowsTerminals", "terminal.focus", "terminal.focusEditor"});
    terminal.addSeparator();
    commands.addCommands(terminal, {"terminal.split", "terminal.focusNext", "terminal.toggleList"});
    terminal.addSeparator();
    commands.addCommands(terminal, {"terminal.restartShell", "terminal.clear", "terminal.togglePin", "terminal.close"});
    terminal.addSeparator();
    commands.addCommands(terminal, {"terminal.toggleEditorTools", "terminal.setUpClaudeCode"});
    terminal.addSeparator();
    commands.addCommands(terminal, {"terminal.revealWorkingDirectory"});
    terminal.addSeparator();
    commands.addCommands(terminal, {"terminal.biggerText", "terminal.smallerText"});
}
