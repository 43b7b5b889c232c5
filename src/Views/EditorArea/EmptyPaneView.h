#pragma once

#include "Views/PaneColours.h"
#include "Views/Tabs/TabDropDelegate.h"

#include <QWidget>

class QLabel;
class QPushButton;
class TabGlyphButton;
class Workspace;

// What a pane without tabs shows: a dashed mark, "Drag a tab here", and buttons for a new or
// an opened file in this pane. A click anywhere makes the pane active, and a tab dropped here
// moves into the pane.
class EmptyPaneView : public QWidget {
    Q_OBJECT

public:
    explicit EmptyPaneView(Workspace &workspace, QWidget *parent = nullptr);

    void configure(qsizetype groupIndex, const PaneColours &theme);

    QPushButton *newFileButton() const { return m_newFile; }
    QPushButton *openFileButton() const { return m_openFile; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    Workspace &m_workspace;
    TabDropDelegate m_drop;
    qsizetype m_groupIndex = 0;
    PaneColours m_theme;
    TabGlyphButton *m_mark;
    QLabel *m_hint;
    QPushButton *m_newFile;
    QPushButton *m_openFile;
};
