#pragma once

#include "Core/Plugins/CommitGraphLayout.h"
#include "Views/Plugins/PanelNodeView.h"

#include <QColor>
#include <QImage>
#include <QFont>
#include <QPalette>
#include <QPointF>

#include <map>
#include <vector>

// A panel's commit graph: one row per commit in the plug-in's order, a lane graph at the left
// (a dot per commit, a line to each parent) and the commit's subject, short hash, author, date
// and ref chips beside it. It takes no input. One widget paints every row, and only the rows
// the paint reaches, so a log of thousands of commits scrolls as a plain list does.
class CommitGraphView : public PanelNodeView {
public:
    static constexpr int rowHeight = 34;
    static constexpr int refRowHeight = 51;
    static constexpr int inset = 4;
    static constexpr int drawnLanes = 6;
    // The lane graph is painted in bands this tall and kept: a scroll only copies them.
    static constexpr int tileHeight = 1024;
    static constexpr int mostTiles = 16;

    CommitGraphView(Kind kind, QWidget *parent = nullptr);

    void present(const PanelNode &node) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Geometry in the canvas's own coordinates (its top-left at the widget's (0, inset)).
    static double laneX(int lane);
    double rowY(int row) const;
    // Of `laneCount` lanes: six columns at most.
    static int graphWidth(int laneCount);
    int graphWidth() const { return graphWidth(m_layout.laneCount); }
    int graphHeight() const { return m_height; }
    int rowHeightAt(int row) const;
    const CommitGraphLayout::Result &layout() const { return m_layout; }
    // One of six colours (blue, orange, green, purple, pink, teal) in the palette's theme.
    static QColor laneColour(int lane, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The rows [first, last) that a band of the widget from `top` to `bottom` reaches.
    std::pair<int, int> rowsBetween(double top, double bottom) const;
    void paintGraph(QPainter &painter, int first, int last) const;
    // The lane graph of the band `index` × tileHeight, painted once.
    const QImage &tile(int index);
    void paintRow(QPainter &painter, int row) const;

    // The row texts' fonts, made once per font change rather than once per painted row.
    struct Fonts {
        QFont subject;
        QFont detail;
        QFont sha;
        QFont chip;
    };
    void makeFonts();

    Fonts m_fonts;
    QList<RepositoryCommit> m_commits;
    CommitGraphLayout::Result m_layout;
    std::vector<int> m_rowTops;
    int m_height = 0;
    std::map<int, QImage> m_tiles;
};
