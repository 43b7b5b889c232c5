#pragma once

#include <QMainWindow>

// One editor window. It grows into the full window scene as the workspace and its views
// arrive; for now it carries the title, the application menu and its Quit command.
class EditorWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit EditorWindow(QWidget *parent = nullptr);

private:
    void buildMenus();
};
