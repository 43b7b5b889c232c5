#pragma once

#include <QMainWindow>

#include <functional>

class VaultCommands;
class VaultController;
class VaultView;

// The vault's window, with a menu bar of its own. Closing only hides it, and like minimising
// it locks the vault; input in it (a click, a key, the wheel) counts as the person's activity,
// which postpones the idle lock. The session never reopens it.
class VaultWindow : public QMainWindow {
    Q_OBJECT

public:
    VaultWindow(VaultController &vault, std::function<void()> openEditorWindow, QWidget *parent = nullptr);
    ~VaultWindow() override;

    VaultController &vault() const { return m_vault; }
    VaultView *view() const { return m_view; }
    VaultCommands *commands() const { return m_commands; }
    void openEditorWindow() const;
    // Ends editing in the window: the keyboard leaves every field, and the password fields are
    // emptied along with their undo.
    void endEditing();
    // Places the window in the middle of the screen it is on.
    void centre();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VaultController &m_vault;
    std::function<void()> m_openEditorWindow;
    VaultView *m_view;
    VaultCommands *m_commands;
};
