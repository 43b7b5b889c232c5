#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class Workspace;
class WorkspaceRegistry;

// The application's side of the window life: it decides which window runs the application's
// start-up and holds the files it is asked to open until that window is ready, routes later
// requests to the right window, and runs the quit sequence that every way of ending the
// program goes through (Quit, closing the last window, logging out, a termination signal).
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // Whether the quit sequence may ask about unsaved changes. A termination signal, or a
    // logout that allows no interaction, leaves nobody to answer.
    enum class Questions { allowed, none };

    explicit AppDelegate(WorkspaceRegistry &windows, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Whether the next window made is the one `beginPreparing` takes: the first, or the one
    // replacing a window that went.
    bool willPrepare() const;
    // Every editor window calls this when it appears; true when it is the one to run the
    // application's start-up (the first window, or the first after all the others closed).
    // `reopenWindow` opens one more editor window; none keeps the one given before.
    bool beginPreparing(const std::shared_ptr<Workspace> &workspace, std::function<void()> reopenWindow);
    // The preparing window restored its session: queued files now open in it.
    void finishPreparing();
    // Files and folders from outside (the command line, a later launch): queued until a
    // window is ready, then opened in the current window, or a project in a new one when the
    // current window already holds something.
    void open(const QList<QUrl> &urls);

    // The quit sequence: asks about unsaved changes window by window (where the preferences
    // say so), then saves each window's session as it stands after its answers, and ends the
    // windows' terminals. False when the user cancelled; nothing has quit then.
    bool shouldTerminate(Questions questions = Questions::allowed);
    // The last step before the process ends: the model proxy stops.
    void willTerminate();

    const std::shared_ptr<Workspace> &workspace() const { return m_workspace; }
    const QList<QUrl> &pendingOpenURLs() const { return m_pendingOpenURLs; }
    bool isWorkspaceReady() const { return m_isWorkspaceReady; }
    bool didOpenLaunchURLs() const { return m_didOpenLaunchURLs; }

private:
    static void finishBookmarkWrites();
    bool isLive(const Workspace *workspace) const;
    void requestReplacementWindow();
    // Asks about each unsaved document of the window; a document the user chose not to save
    // leaves the window. False at the first Cancel.
    static bool settleUnsavedChanges(Workspace &workspace);

    WorkspaceRegistry &m_windows;
    std::shared_ptr<Workspace> m_workspace;
    QList<QUrl> m_pendingOpenURLs;
    bool m_isWorkspaceReady = false;
    std::function<void()> m_reopenEditorWindow;
    bool m_hasRequestedReplacementWindow = false;
    bool m_didOpenLaunchURLs = false;
};
