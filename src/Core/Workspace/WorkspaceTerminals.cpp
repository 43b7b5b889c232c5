#include "Core/Workspace/Workspace.h"

#include "Core/Plugins/PluginTerminalRequest.h"
#include "Core/Terminals/DockTerminals.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalEmulator.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

void Workspace::setTerminalVisible(bool visible)
{
    // The setter stores the layout and announces a change of full height.
    chrome().setShowTerminal(visible);
    if (visible)
        focusResolvedTerminal();
    else
        focusEditor();
}

void Workspace::newTerminal()
{
    if (!chrome().showTerminal())
        chrome().setShowTerminal(true);
    if (TerminalSession *session = m_terminals->requestNewTerminal())
        session->focus();
}

void Workspace::toggleTerminal()
{
    if (!chrome().showTerminal()) {
        setTerminalVisible(true);
        return;
    }
    if (isTerminalFocused() || m_terminals->isAskingWhatToBindTo()) {
        setTerminalVisible(false);
        return;
    }
    focusResolvedTerminal();
}

void Workspace::toggleTerminalFullHeight()
{
    const bool maximized = !chrome().terminalMaximized();
    chrome().setTerminalMaximized(maximized);
    if (maximized && !chrome().showTerminal())
        chrome().setShowTerminal(true);
    if (maximized)
        focusResolvedTerminal();
    else
        focusEditor();
}

void Workspace::focusNextTerminalPane()
{
    const std::optional<QUuid> next = m_terminals->panes().idAfterFocused();
    TerminalSession *session = next ? m_terminals->session(*next) : nullptr;
    if (!session)
        return;
    m_terminals->focusPane(*session);
    session->focus();
}

void Workspace::moveTerminalPane(TerminalSession &session, qsizetype offset)
{
    TerminalGroups groups = m_terminals->groups();
    if (const std::optional<qsizetype> index = groups.groupIndex(session.id())) {
        groups.groups[*index].move(session.id(), offset);
        m_terminals->setGroups(groups);
    }
    session.focus();
}

void Workspace::closeTerminal(TerminalSession &session)
{
    m_terminals->close(session, false);
    if (m_terminals->openSessions().isEmpty()) {
        setTerminalVisible(false);
        return;
    }
    if (TerminalSession *selected = m_terminals->selectedSession())
        selected->focus();
}

void Workspace::shutDownTerminals()
{
    m_terminals->closeAllSessions();
    m_dockTerminals->endAll();
}

QList<TerminalSession *> Workspace::dockTerminalSessions() const
{
    return m_dockTerminals->sessions();
}

void Workspace::signInToClaudeCode()
{
    const bool wasShown = chrome().showTerminal();
    const QList<TerminalSession *> before = m_terminals->openSessions();
    // The second resolution finds the terminal the first one chose or started.
    for (int pass = 0; pass < 2; ++pass)
        setTerminalVisible(true);
    TerminalSession *selected = m_terminals->selectedSession();
    if (!selected)
        return;
    bool isNew = !before.contains(selected);
    TerminalSession &target = sessionToTypeInto(*selected, isNew);
    // A panel that had to be shown gives its terminal time to start.
    const bool waits = !wasShown || (isNew && &target != selected);
    typeIntoTerminal(target, QStringLiteral("claude\n"), waits ? newTerminalTypingDelayMs : 0);
}

std::optional<QString> Workspace::runInTerminal(const PluginTerminalRequest &request)
{
    const TerminalController::PluginTerminal terminal =
        m_terminals->startPluginTerminal(request.pluginID, request.name, request.directory);
    if (!chrome().showTerminal())
        chrome().setShowTerminal(true);
    bool isNew = terminal.isNew;
    TerminalSession &target = sessionToTypeInto(*terminal.session, isNew);
    target.focus();
    typeIntoTerminal(target, request.typedLine() + QLatin1Char('\n'), isNew ? newTerminalTypingDelayMs : 0);
    return std::nullopt;
}

TerminalSession &Workspace::sessionToTypeInto(TerminalSession &session, bool &isNew)
{
    // A new shell has run nothing of the user's yet; what is typed waits for its prompt. In a
    // terminal that was open, text is typed only at the shell's own prompt: an editor, a REPL
    // or a login to another machine in its foreground would take it as its own input.
    if (isNew || session.isShellInForeground())
        return session;
    isNew = true;
    TerminalSession *fresh = m_terminals->startAnother(session);
    fresh->focus();
    return *fresh;
}

void Workspace::typeIntoTerminal(const TerminalSession &session, const QString &line, int delayMs)
{
    // By id: the terminal may be closed before the text is due, and then nothing is typed.
    QTimer::singleShot(delayMs, this, [this, id = session.id(), line] {
        TerminalSession *target = m_terminals->session(id);
        if (target && target->emulator())
            target->emulator()->sendText(line);
    });
}

void Workspace::focusResolvedTerminal()
{
    if (TerminalSession *session = m_terminals->resolveSelection())
        session->focus();
    else
        m_terminals->focusChooser();
}

bool Workspace::isTerminalFocused() const
{
    for (TerminalSession *session : m_terminals->visibleSessions()) {
        QWidget *view = session->view();
        QWidget *focused = view ? view->window()->focusWidget() : nullptr;
        if (focused && (focused == view || view->isAncestorOf(focused)))
            return true;
    }
    return false;
}
