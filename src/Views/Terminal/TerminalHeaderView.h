#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class TerminalElidedLabel;
class TerminalHeaderButton;
class TerminalSession;
class Workspace;

// The slim row above one terminal pane: the picker menu with the terminal's name, its folder
// and title (dragged to move the terminal to another group), "exited" once its shell ended, and
// the buttons that act on this terminal and the panel. It follows the session and the window.
class TerminalHeaderView : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 26;

    TerminalHeaderView(TerminalSession &session, Workspace &workspace, QWidget *parent = nullptr);

    // "exited", "exited (N)", or nothing while the shell runs.
    static QString exitText(bool isRunning, const std::optional<int> &exitCode);
    // The folder the shell last reported, else the one it started in.
    static QUrl folder(const TerminalSession &session);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addButtons();
    void refresh();
    void refreshSplitButton();
    void startDrag();
    bool isOverTitle(const QPoint &point) const;

    QPointer<TerminalSession> m_session;
    Workspace &m_workspace;
    QToolButton *m_picker;
    QWidget *m_titleArea;
    TerminalElidedLabel *m_folder;
    TerminalElidedLabel *m_title;
    QLabel *m_exit;
    TerminalHeaderButton *m_split = nullptr;
    std::optional<QPoint> m_pressedAt;
};
