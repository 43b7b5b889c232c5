#pragma once

#include <QMainWindow>

#include <memory>
#include <vector>

class ContentView;
class QKeyEvent;
class FileDialogPanelPresenter;
class HalvenorApp;
class MessageBoxAlertPresenter;
class Workspace;

// One editor window: its workspace (made by the registry when the window is made, and owned by
// the window for its life), its content, the attachment that binds it to the registry, and its
// menus. Once it has first appeared it prepares itself: the first window of the run runs the
// application's start-up, every later one the registry's short way.
class EditorWindowView : public QMainWindow {
    Q_OBJECT

public:
    explicit EditorWindowView(HalvenorApp &app, QWidget *parent = nullptr);
    ~EditorWindowView() override;

    Workspace &workspace() const { return *m_workspace; }
    ContentView &content() const { return *m_content; }

    // The start-up sequence; runs by itself after the window first appears.
    void prepare();
    // Whether the window's plug-ins have been loaded, on the turn after its first paint.
    bool hasLoadedPlugins() const { return m_hasLoadedPlugins; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void runApplicationStartUp();
    // The plug-ins' scripts run once the window shows what it prepared, so that none of them
    // holds up its appearing.
    void loadPluginsAfterFirstPaint();
    void cascadeFromOpenWindows();
    // Brings the panes up to date at once and gives the active pane's editor the keyboard.
    void takeKeyboardInEditor();
    // Hands the keys typed before the editor had the keyboard to the editor, in order.
    void deliverEarlyKeys();

    HalvenorApp &m_app;
    std::shared_ptr<Workspace> m_workspace;
    std::unique_ptr<MessageBoxAlertPresenter> m_alerts;
    std::unique_ptr<FileDialogPanelPresenter> m_filePanels;
    ContentView *m_content;
    bool m_hasAppeared = false;
    bool m_hasPrepared = false;
    bool m_hasLoadedPlugins = false;
    int m_earlyKeyAttempts = 0;
    std::vector<std::unique_ptr<QKeyEvent>> m_earlyKeys;
};
