#pragma once

#include "Core/Panes/SplitLayout.h"
#include "Platform/NextTurn.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class EditorPaneView;
class WelcomeView;
class PaneSplitter;
class Workspace;

// The editor area of a window: one pane per editor group, arranged as the window's layout
// says (side by side, one above the other, or two by two) with draggable dividers, or the
// welcome screen while the window holds no document in a single pane. Follows the window
// model: every change it announces leads to one refresh on a later turn of the event loop, so
// a burst of changes (typing, a tab dragged across several targets) refreshes once per turn,
// and repaints only what the refresh changed: the panes paint their own content.
class EditorAreaView : public QWidget {
    Q_OBJECT

public:
    explicit EditorAreaView(Workspace &workspace, QWidget *parent = nullptr);
    ~EditorAreaView() override;

    // The panes shown, in the order of the window's groups.
    QList<EditorPaneView *> panes() const;
    // The whole area shows the welcome screen.
    bool showsWelcome() const;
    // Runs a refresh that is waiting now, rather than on the next turn.
    void refreshNow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    // Rebuilds the dividers when the layout or the shown panes changed.
    void arrange(SplitLayout layout, const QList<QUuid> &shown);
    EditorPaneView *pane(const QUuid &groupID);
    PaneSplitter *split(Qt::Orientation orientation, const QList<QWidget *> &parts);
    void dropPanesExcept(const QList<QUuid> &kept);

    Workspace &m_workspace;
    WelcomeView *m_welcome;
    QWidget *m_arrangement = nullptr;
    QList<PaneSplitter *> m_splitters;
    QHash<QUuid, EditorPaneView *> m_panes;
    std::optional<SplitLayout> m_arrangedLayout;
    QList<QUuid> m_arrangedPanes;
    QList<QUuid> m_shownPanes;
    // The background last asked to be painted, so that a refresh which leaves it as it was
    // does not repaint the whole area (and every pane over it) with each keystroke.
    QColor m_paintedBackground;
    NextTurn m_refresh{this, [this] { refresh(); }};
};
