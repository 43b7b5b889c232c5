#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class TerminalSession;
class Workspace;

// One terminal in the terminal list: its place in its split group ("┌", "├", "└"), what it is
// bound to, its numbered title, and "exited" or the split symbol when it shows in another pane.
// A click shows it, the close button (visible while the pointer is over the row) ends it, its
// context menu rearranges it, and it can be dragged; a terminal dropped on it moves its group
// before this row's group.
class TerminalListRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 22;

    // Where the row's terminal stands among its group's panes.
    struct Place {
        qsizetype index = 0;
        qsizetype count = 1;
    };

    TerminalListRow(TerminalSession &session, Place place, Workspace &workspace, QWidget *parent = nullptr);

    TerminalSession *session() const;
    // Moves the row's terminal to another place in its group, or another group.
    void setPlace(Place place);
    // "┌", "├", "└", or nothing for a terminal alone in its group.
    static QString marker(Place place);
    // The marks as drawn now, for the tests: marker, title, status ("exited", "elsewhere" or
    // nothing), focused, and whether the close button takes clicks.
    QString markerText() const;
    QString titleText() const;
    QString status() const;
    bool isFocused() const { return m_isFocused; }
    bool closeButtonTakesClicks() const;
    // Shows the groups as they are now: focus, on screen, status.
    void refresh();
    // A drop of `strings` here: places the named terminal's group before this one's; false when
    // refused.
    bool dropStrings(const QStringList &strings);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setHovering(bool hovering);
    void show();
    TerminalSession *groupLeader() const;

    QPointer<TerminalSession> m_session;
    Place m_place;
    Workspace &m_workspace;
    QLabel *m_marker;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_exited;
    QLabel *m_elsewhere;
    QToolButton *m_close;
    bool m_isFocused = false;
    bool m_isHovering = false;
    bool m_isDropTarget = false;
    std::optional<QPoint> m_pressedAt;
};
