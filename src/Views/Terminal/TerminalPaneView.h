#pragma once

#include <QPointer>
#include <QWidget>

class PaneBorderView;
class TerminalHeaderView;
class TerminalPaneContainer;
class TerminalSession;
class Workspace;

// One pane of the terminal panel: the terminal's header, a divider and the terminal itself.
// Inside a split, a thin accent line marks the focused pane; a press on the terminal focuses
// its pane. A terminal of another group dropped on it joins this pane's group beside it.
class TerminalPaneView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize smallestSize{180, 80};

    TerminalPaneView(TerminalSession &session, bool isSplit, Workspace &workspace, QWidget *parent = nullptr);

    TerminalSession *session() const;
    TerminalPaneContainer *container() const { return m_container; }
    // Marked while it is the focused pane of a split.
    void setFocused(bool focused);
    bool isMarked() const;
    // A drop of `strings` here; false when refused.
    bool dropStrings(const QStringList &strings);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setDropTarget(bool target);

    Workspace &m_workspace;
    QPointer<TerminalSession> m_session;
    TerminalPaneContainer *m_container;
    PaneBorderView *m_focusMark = nullptr;
    QWidget *m_dropMark;
};
