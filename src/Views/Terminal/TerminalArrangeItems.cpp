/*
 * Builds the menu entries that move one terminal among the split groups and carries each one out
 * when it is chosen. Which entries are enabled is worked out once, while the menu is filled, but
 * an entry looks up the state it changes again when it is triggered, since terminals can close or
 * regroup while the menu is open. The entries that act go through one helper, which holds the
 * window and the terminal weakly and drops the call when either is gone. Joining and separating
 * are asked of the controller, pane moves of the window, and list moves edit a copy of the groups
 * that is then handed back.
 */
#include "Views/Terminal/TerminalArrangeItems.h"

#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/Workspace.h"

#include <QMenu>
#include <QPointer>

namespace {

// An entry that runs `act` with the window and the terminal while that terminal is still open.
template <typename Act>
QAction *addArrangeEntry(QMenu &menu, const QString &title, bool enabled, TerminalSession &session,
                         Workspace &workspace, Act act)
{
    QAction *action = menu.addAction(title);
    action->setEnabled(enabled);
    // The menu is the context object, so the connection ends with it. The window and the terminal
    // are held by QPointer, which turns null when its object is destroyed, so the entry never
    // follows a dangling pointer.
    QObject::connect(action, &QAction::triggered, &menu,
                     [window = QPointer<Workspace>(&workspace), terminal = QPointer<TerminalSession>(&session),
                      act] {
                         // A live pointer alone is not enough: the id must still lead the
                         // controller to this very object, or the terminal no longer counts as
                         // open.
                         if (window && terminal && window->terminals().session(terminal->id()) == terminal)
                             act(*window, *terminal);
                     });
    return action;
}

// Whether a group lies `offset` places from the group at `index`.
bool hasGroupAt(const TerminalGroups &groups, const std::optional<qsizetype> &index, qsizetype offset)
{
    // The index is tested first, so a terminal in no group never reaches the dereference. With
    // three groups, index 0 and offset -1 give -1, which is refused; index 2 and offset 1 give 3,
    // which is not below 3 and is refused too.
    return index && *index + offset >= 0 && *index + offset < groups.groups.size();
}

void addJoinMenu(QMenu &menu, TerminalSession &session, Workspace &workspace)
{
    QMenu *join = menu.addMenu(QObject::tr("Join Terminal"));
    const QList<TerminalSession *> candidates =
        TerminalArrangeItems::joinCandidates(session, workspace.terminals());
    join->menuAction()->setEnabled(!candidates.isEmpty());
    for (TerminalSession *candidate : candidates) {
        // The entry keeps the candidate's id and not its pointer, as the candidate may close
        // before the entry is chosen; the lookup then finds nothing and no join happens.
        const QUuid besideID = candidate->id();
        QAction *entry = addArrangeEntry(*join, TerminalArrangeItems::numberedName(*candidate), true, session,
                                         workspace, [besideID](Workspace &window, TerminalSession &terminal) {
                                             TerminalSession *beside = window.terminals().session(besideID);
                                             if (!beside)
                                                 return;
                                             window.terminals().join(terminal, *beside);
                                             terminal.focus();
                                         });
        // Lets code that holds the action tell which terminal it joins without reading the title.
        entry->setData(besideID);
    }
}

void addMovePane(QMenu &menu, const QString &title, qsizetype offset, bool enabled, TerminalSession &session,
                 Workspace &workspace)
{
    addArrangeEntry(menu, title, enabled, session, workspace, [offset](Workspace &window, TerminalSession &terminal) {
        window.moveTerminalPane(terminal, offset);
    });
}

void addMoveInList(QMenu &menu, const QString &title, qsizetype offset, TerminalSession &session,
                   Workspace &workspace)
{
    const TerminalGroups &groups = workspace.terminals().groups();
    addArrangeEntry(menu, title, hasGroupAt(groups, groups.groupIndex(session.id()), offset), session, workspace,
                    [offset](Workspace &window, TerminalSession &terminal) {
                        // The copy is taken when the entry is triggered, so groupings changed
                        // since the menu was filled are kept and only this move is added to them.
                        TerminalGroups moved = window.terminals().groups();
                        moved.moveGroup(terminal.id(), offset);
                        window.terminals().setGroups(moved);
                    });
}

} // namespace

namespace TerminalArrangeItems {

void fill(QMenu &menu, TerminalSession &session, Workspace &workspace)
{
    const TerminalController &terminals = workspace.terminals();
    addJoinMenu(menu, session, workspace);
    addArrangeEntry(menu, QObject::tr("Unsplit Terminal"), terminals.isInSplit(session), session, workspace,
                    [](Workspace &window, TerminalSession &terminal) {
                        window.terminals().separate(terminal);
                        terminal.focus();
                    });
    if (terminals.isInSplit(session)) {
        const TerminalGroups &groups = terminals.groups();
        // Relies on a split terminal belonging to a group, which is what allows the index to be
        // dereferenced without a test.
        const QList<QUuid> ids = groups.groups[*groups.groupIndex(session.id())].ids();
        const qsizetype place = ids.indexOf(session.id());
        // In a group of three, place 0 disables the left move and place 2 the right one, since 2 +
        // 1 is not below 3. If the id were not found, place would be -1 and both moves would be
        // disabled.
        addMovePane(menu, QObject::tr("Move Pane Left"), -1, place > 0, session, workspace);
        addMovePane(menu, QObject::tr("Move Pane Right"), 1, place >= 0 && place + 1 < ids.size(), session,
                    workspace);
    }
    addMoveInList(menu, QObject::tr("Move Up in List"), -1, session, workspace);
    addMoveInList(menu, QObject::tr("Move Down in List"), 1, session, workspace);
}

QList<TerminalSession *> joinCandidates(const TerminalSession &session, const TerminalController &terminals)
{
    QList<TerminalSession *> candidates;
    // The controller's order carries over to the submenu, and canJoin() on its groups alone
    // decides who is left out.
    for (TerminalSession *other : terminals.orderedSessions())
        if (terminals.groups().canJoin(session.id(), other->id()))
            candidates << other;
    return candidates;
}

QString numberedName(const TerminalSession &session)
{
    if (session.instance() > 1)
        return session.name() + QLatin1Char(' ') + QString::number(session.instance());
    return session.name();
}

} // namespace TerminalArrangeItems
