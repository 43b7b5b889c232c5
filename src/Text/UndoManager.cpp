/*
 * Keeps the undo history as two stacks of steps plus one step still being built. Registered
 * actions go into the open step, which moves to the undo stack when its outermost group closes,
 * or, for coalesced typing, straight into the step on top. Undo and redo share one routine that
 * pops a step from one stack, runs its actions while a flag diverts all registrations into an
 * inverse step, and pushes that inverse onto the other stack. Registering, undoing and redoing
 * belong on the main thread.
 */
#include "Text/UndoManager.h"

#include "Platform/LogCategories.h"
#include "Platform/MainThread.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace {

// One undo step: what a single Undo (or Redo) runs, newest action last.
struct UndoGroup {
    std::vector<std::function<void()>> actions;
    QString name;
    // Set while the step holds nothing but typing of one key, so the next keystroke may join it.
    const void *coalescingKey = nullptr;
};

} // namespace

struct UndoManager::Impl {
    std::vector<UndoGroup> undoStack;
    std::vector<UndoGroup> redoStack;

    // The step being built while groups are open (level > 0).
    UndoGroup open;
    int level = 0;
    // The open step was opened by a registration outside any group and closes when the event
    // loop next runs.
    bool openIsImplicit = false;
    // Stays set until the queued call runs, so several implicit steps within one event share a
    // single queued call.
    bool implicitCloseQueued = false;

    // While an undo or redo runs, everything registered goes into the inverse step instead.
    bool undoing = false;
    bool redoing = false;
    UndoGroup inverse;
    // Groups opened by replayed actions are counted here, apart from `level`, which a replay must
    // find and leave at zero.
    int replayLevel = 0;

    int disabledCount = 0;

    int pauseMs = 2000;
    // Starts true so that the first keystroke begins a step of its own.
    bool coalescingBroken = true;
    // Compared by address only and never dereferenced, so the key need not point at a live object.
    const void *lastCoalescingKey = nullptr;
    QElapsedTimer sinceLastCoalescing;
};

UndoManager::UndoManager(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
}

UndoManager::~UndoManager() = default;

namespace {

bool closeInto(UndoGroup &group, std::vector<UndoGroup> &stack)
{
    // A group in which nothing was registered is dropped together with its name, so it never
    // leaves an empty step on the stack.
    if (group.actions.empty()) {
        group = UndoGroup{};
        return false;
    }
    stack.push_back(std::move(group));
    // Moving copies the raw coalescing key and leaves the name unspecified, so the group is reset
    // before it is used again.
    group = UndoGroup{};
    return true;
}

} // namespace

void UndoManager::registerUndo(std::function<void()> action)
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    // Returning here, before anything is touched, means a registration made while disabled neither
    // clears the redo stack nor breaks coalescing.
    if (!action || !isUndoRegistrationEnabled())
        return;
    // Any plain registration ends the typing run; registerCoalescingUndo, which comes through here
    // for a new step, clears the flag again afterwards.
    d->coalescingBroken = true;
    if (d->undoing || d->redoing) {
        d->inverse.actions.push_back(std::move(action));
        return;
    }
    const bool hadRedo = !d->redoStack.empty();
    d->redoStack.clear();
    if (d->level == 0) {
        beginUndoGrouping();
        d->openIsImplicit = true;
        // One user event makes one step: the step closes once control returns to the loop.
        if (!d->implicitCloseQueued) {
            d->implicitCloseQueued = true;
            // Passing `this` as context drops the queued call if the manager is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    d->implicitCloseQueued = false;
                    // The step may already have been closed by endImplicitStep, an undo or
                    // removeAllActions, so the state is tested again when the call runs.
                    if (d->openIsImplicit && d->level == 1)
                        endUndoGrouping();
                },
                Qt::QueuedConnection);
        }
    }
    const bool firstOfStep = d->open.actions.empty();
    d->open.actions.push_back(std::move(action));
    d->open.coalescingKey = nullptr;
    // Later actions of the same step change neither what can be undone nor its name, so only the
    // first one, or the loss of the redo stack, is announced.
    if (hadRedo || firstOfStep)
        Q_EMIT changed();
}

void UndoManager::registerCoalescingUndo(const void *key, std::function<void()> action)
{
    if (!action || !isUndoRegistrationEnabled())
        return;
    if (d->undoing || d->redoing) {
        registerUndo(std::move(action));
        return;
    }
    // The timer restarts at each registration, so the limit applies between neighbours and not to
    // the whole run. With 2000 ms, keystrokes 1500 ms apart keep joining for as long as they go
    // on, while a gap of 2500 ms starts a new step.
    const bool withinPause = d->sinceLastCoalescing.isValid() && d->sinceLastCoalescing.elapsed() <= d->pauseMs;
    const bool mayJoin = key != nullptr && !d->coalescingBroken && d->lastCoalescingKey == key && withinPause;

    UndoGroup *target = nullptr;
    if (mayJoin) {
        // A view may wrap each keystroke in a group of its own; while that group is still empty
        // the keystroke joins the typing step below it.
        if (d->level > 0 && !d->open.actions.empty()) {
            if (d->open.coalescingKey == key)
                target = &d->open;
        } else if (!d->undoStack.empty() && d->undoStack.back().coalescingKey == key) {
            target = &d->undoStack.back();
        }
    }

    if (target) {
        const bool hadRedo = !d->redoStack.empty();
        d->redoStack.clear();
        target->actions.push_back(std::move(action));
        if (hadRedo || target != &d->open)
            Q_EMIT changed();
    } else {
        // Worked out before registerUndo, which fills the open step. A step that already holds
        // other actions gets no key, so typing cannot join a mixed step later.
        const bool startsStep = d->level == 0 || d->open.actions.empty();
        registerUndo(std::move(action));
        d->open.coalescingKey = startsStep ? key : nullptr;
    }
    // Must follow registerUndo, which sets this flag; otherwise no keystroke could ever join the
    // one before.
    d->coalescingBroken = false;
    d->lastCoalescingKey = key;
    d->sinceLastCoalescing.start();
}

void UndoManager::breakCoalescing()
{
    d->coalescingBroken = true;
}

void UndoManager::setCoalescingPause(int milliseconds)
{
    // A negative pause becomes 0, which joins only registrations within the same millisecond.
    d->pauseMs = qMax(0, milliseconds);
}

int UndoManager::coalescingPause() const
{
    return d->pauseMs;
}

void UndoManager::beginUndoGrouping()
{
    if (d->undoing || d->redoing) {
        ++d->replayLevel;
        return;
    }
    // Only the outermost group starts a fresh step. A nested one adds to the same step and removes
    // its key, so typing no longer joins it.
    if (d->level == 0)
        d->open = UndoGroup{};
    else
        d->open.coalescingKey = nullptr;
    ++d->level;
}

void UndoManager::endUndoGrouping()
{
    if (d->undoing || d->redoing) {
        if (d->replayLevel > 0)
            --d->replayLevel;
        return;
    }
    if (d->level == 0) {
        qCWarning(lcText, "UndoManager::endUndoGrouping without a matching beginUndoGrouping");
        return;
    }
    // Inner groups only lower the count: after two begins, the first end leaves level 1 and the
    // second closes the step.
    --d->level;
    if (d->level > 0)
        return;
    d->openIsImplicit = false;
    if (closeInto(d->open, d->undoStack))
        Q_EMIT changed();
}

void UndoManager::endImplicitStep()
{
    if (d->openIsImplicit && d->level == 1 && !d->undoing && !d->redoing)
        endUndoGrouping();
}

int UndoManager::groupingLevel() const
{
    return d->level;
}

void UndoManager::setActionName(const QString &name)
{
    // The inverse step keeps the name of the step it undoes, whatever the replayed edits say.
    if (d->undoing || d->redoing)
        return;
    if (d->level > 0)
        d->open.name = name;
    else if (!d->undoStack.empty())
        d->undoStack.back().name = name;
    else
        return;
    Q_EMIT changed();
}

QString UndoManager::undoActionName() const
{
    if (d->level > 0 && !d->open.actions.empty())
        return d->open.name;
    return d->undoStack.empty() ? QString() : d->undoStack.back().name;
}

QString UndoManager::redoActionName() const
{
    return d->redoStack.empty() ? QString() : d->redoStack.back().name;
}

namespace {

QString menuTitle(const QString &verb, const QString &name)
{
    return name.isEmpty() ? verb : verb + QLatin1Char(' ') + name;
}

} // namespace

QString UndoManager::undoMenuItemTitle() const
{
    return menuTitle(tr("Undo"), undoActionName());
}

QString UndoManager::redoMenuItemTitle() const
{
    return menuTitle(tr("Redo"), redoActionName());
}

bool UndoManager::canUndo() const
{
    return !d->undoStack.empty() || (d->level > 0 && !d->open.actions.empty());
}

bool UndoManager::canRedo() const
{
    return !d->redoStack.empty();
}

namespace {

// Runs `step` backwards, collecting whatever the actions register into an inverse step.
UndoGroup replay(UndoGroup step, UndoGroup &inverse, int &replayLevel)
{
    inverse = UndoGroup{};
    inverse.name = step.name;
    replayLevel = 0;
    // Actions A, B, C run as C, B, A and register their inverses in that order, so running the
    // inverse step backwards restores A, B, C.
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it)
        (*it)();
    UndoGroup result = std::move(inverse);
    inverse = UndoGroup{};
    return result;
}

} // namespace

void UndoManager::undo()
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    replayNewest(false);
}

void UndoManager::redo()
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    replayNewest(true);
}

void UndoManager::replayNewest(bool redoing)
{
    // An action that itself calls undo or redo is ignored, since a second replay would overwrite
    // the inverse being collected.
    if (d->undoing || d->redoing)
        return;
    // The step still open from this very event counts as the newest step.
    if (d->level == 1 && d->openIsImplicit)
        endUndoGrouping();
    if (d->level > 0) {
        qCWarning(lcText, "UndoManager: undo or redo while an undo group is open");
        return;
    }
    // Typing after an undo or redo must not join the step that is now on top of the stack.
    d->coalescingBroken = true;
    std::vector<UndoGroup> &from = redoing ? d->redoStack : d->undoStack;
    std::vector<UndoGroup> &to = redoing ? d->undoStack : d->redoStack;
    if (from.empty())
        return;
    // The step is taken off its stack before its actions run, so no reference into the vector is
    // held meanwhile.
    UndoGroup step = std::move(from.back());
    from.pop_back();
    bool &running = redoing ? d->redoing : d->undoing;
    running = true;
    UndoGroup inverse = replay(std::move(step), d->inverse, d->replayLevel);
    running = false;
    // If the actions registered nothing, nothing is pushed and the step cannot be replayed the
    // other way.
    closeInto(inverse, to);
    Q_EMIT changed();
}

bool UndoManager::isUndoing() const
{
    return d->undoing;
}

bool UndoManager::isRedoing() const
{
    return d->redoing;
}

void UndoManager::removeAllActions()
{
    d->undoStack.clear();
    d->redoStack.clear();
    d->open = UndoGroup{};
    d->level = 0;
    // A close that is still queued finds this false and does nothing, unless a new implicit step
    // has opened by then, which it closes.
    d->openIsImplicit = false;
    d->coalescingBroken = true;
    d->lastCoalescingKey = nullptr;
    Q_EMIT changed();
}

void UndoManager::disableUndoRegistration()
{
    // Calls nest: two disables need two enables before registration works again.
    ++d->disabledCount;
}

void UndoManager::enableUndoRegistration()
{
    if (d->disabledCount == 0) {
        qCWarning(lcText, "UndoManager::enableUndoRegistration without a matching disableUndoRegistration");
        return;
    }
    --d->disabledCount;
}

bool UndoManager::isUndoRegistrationEnabled() const
{
    return d->disabledCount == 0;
}
