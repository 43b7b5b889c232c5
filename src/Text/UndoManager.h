#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The undo history of one document, shared by every pane that shows it.
//
// Actions are closures registered in groups; undoing a group runs its actions in reverse
// order. An action registered while an undo runs goes onto the redo stack, and one registered
// while a redo runs goes back onto the undo stack, so an action that re-registers its inverse
// makes redo work (as every text edit does). Registering outside an undo or redo clears the
// redo stack.
//
// Without an explicit group, an action opens a group of its own that closes when the event
// loop next runs (one user event, one step), unless it is joined by coalescing.
//
// Typing coalescing: `registerCoalescingUndo` with the same key as the group on top of the
// stack joins that group, until `breakCoalescing()` is called (the caret moved, another command
// ran), the key differs, the pause between two registrations exceeds `coalescingPause`, or
// anything else is registered.
class UndoManager : public QObject {
    Q_OBJECT

public:
    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    void registerUndo(std::function<void()> action);
    void registerCoalescingUndo(const void *key, std::function<void()> action);
    void breakCoalescing();
    // The longest pause between keystrokes that still joins one typing step.
    void setCoalescingPause(int milliseconds);
    int coalescingPause() const;

    void beginUndoGrouping();
    void endUndoGrouping();
    // Closes the step that registrations outside any group opened, if it is still open, so
    // that a command following them within the same event makes a step of its own.
    void endImplicitStep();
    int groupingLevel() const;

    // Names the step being built (or, with no step open, the step on top of the undo stack).
    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo" or "Undo <name>"; "Redo" or "Redo <name>".
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const;
    bool isRedoing() const;
    void removeAllActions();

    // Registration may be switched off (nested counts), e.g. while text is loaded.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

Q_SIGNALS:
    // After every change to either stack or to the action names.
    void changed();

private:
    void replayNewest(bool redoing);

    struct Impl;
    std::unique_ptr<Impl> d;
};
