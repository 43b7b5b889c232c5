#pragma once

#include <QWidget>

#include <functional>

class TerminalPanelContent;
class TerminalResizeHandle;
class Workspace;

// The terminal panel at the bottom of the window: its content under the handle that resizes it.
// Its height is the stored one, kept within its range and clear of the editor's last 160 px
// while the window has them; at full height it takes what the window gives it. The content is
// made once the panel shows or holds a terminal: a window that starts without either paints
// sooner for not making it.
class TerminalPanelView : public QWidget {
    Q_OBJECT

public:
    // How far the content sits below the top edge, where the handle lies.
    static constexpr int handleInset = 7;

    // `availableHeight` gives the height of the editor and the panel together; 0 or less while
    // the window has not measured it.
    TerminalPanelView(Workspace &workspace, std::function<double()> availableHeight, QWidget *parent = nullptr);

    // The height it asks for when not at full height.
    int panelHeight() const;
    TerminalPanelContent &content();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void makeContentOnce();

    Workspace &m_workspace;
    std::function<double()> m_availableHeight;
    TerminalPanelContent *m_content = nullptr;
    TerminalResizeHandle *m_handle;
};
