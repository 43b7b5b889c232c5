#pragma once

#include "App/AppDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class EditorWindowView;
class QSessionManager;
class Workspace;
class WorkspaceRegistry;

// The application: its editor windows, the delegate, and the one way it ends on purpose.
// Quit, closing the last window, logging out and a termination signal all run the delegate's
// quit sequence, whose questions come before anything closes. Main thread only.
class HalvenorApp : public QObject {
    Q_OBJECT

public:
    // Completes the shared command registry first, so that every command is there before a
    // window, a view or a plug-in asks for one.
    explicit HalvenorApp(WorkspaceRegistry &windows, QObject *parent = nullptr);
    ~HalvenorApp() override;

    WorkspaceRegistry &windows() const { return m_windows; }
    AppDelegate &delegate() { return m_delegate; }

    // Opens one more editor window; it prepares itself once it has appeared.
    EditorWindowView *openEditorWindow();
    // The same, as the action the start-up and the registry are handed.
    std::function<void()> openWindowAction();
    // The open editor windows, oldest first.
    QList<EditorWindowView *> editorWindows() const;
    // The window of the workspace commands act on.
    EditorWindowView *currentWindow() const;
    // The window that shows `workspace`; none for a workspace of no window of this application.
    EditorWindowView *windowOf(const Workspace &workspace) const;

    // The application that runs, for the commands of the shared registry, which outlive any
    // one of them; none before it is made and after it has gone.
    static HalvenorApp *running();

    // Runs the quit sequence and ends the run unless the user cancelled. A request while a
    // quit's questions are up changes nothing. Whether the quit goes ahead.
    bool quit(AppDelegate::Questions questions = AppDelegate::Questions::allowed);
    // A logout: the quit sequence, asking only where the session manager lets the program
    // interact; the session manager ends the program afterwards.
    void commitData(QSessionManager &manager);
    // Paths a later launch handed over: they open as files from the command line do, and the
    // window that shows them comes forward. No paths only bring the window forward.
    void receive(const QStringList &paths);

    // What ends the event loop; tests watch it instead.
    std::function<void()> endRun;

private:
    bool quitWithLastWindow();
    static void bringForward(EditorWindowView *window);

    WorkspaceRegistry &m_windows;
    AppDelegate m_delegate;
    QList<QPointer<EditorWindowView>> m_editorWindows;
    bool m_isQuitting = false;
    bool m_isAsking = false;
};
