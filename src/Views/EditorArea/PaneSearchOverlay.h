#pragma once

#include <QWidget>

class CompactSearchView;
class Workspace;

// The window's find box laid over the active pane's top-right corner while the find is shown
// for the current file: a rounded, outlined card with a soft shadow, at most `widest` wide,
// `inset` in from the pane's edges. It follows the size of what it lies over, and grows and
// shrinks with its box as rows and the status line come and go.
class PaneSearchOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int widest = 420;
    static constexpr int inset = 8;

    PaneSearchOverlay(Workspace &workspace, QWidget *over);

    CompactSearchView *searchBox() const { return m_box; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    CompactSearchView *m_box;
};
