#pragma once

#include <QMainWindow>

#include <memory>

class ContentView;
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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void runApplicationStartUp();

    HalvenorApp &m_app;
    std::shared_ptr<Workspace> m_workspace;
    std::unique_ptr<MessageBoxAlertPresenter> m_alerts;
    std::unique_ptr<FileDialogPanelPresenter> m_filePanels;
    ContentView *m_content;
    bool m_hasAppeared = false;
};
