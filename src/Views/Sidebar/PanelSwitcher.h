#pragma once

#include "Core/Window/SidebarPanel.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// The segmented control over a side column's panels: one image segment per panel, each with
// its tooltip, the chosen one raised. It holds no choice of its own beyond what it was told
// to show; a click only reports the panel picked.
class PanelSwitcher : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        SidebarPanel panel;
        // The symbol name of the segment's image.
        QString symbol;
        QString help;
        friend bool operator==(const Segment &, const Segment &) = default;
    };

    static constexpr int controlHeight = 26;
    static constexpr int glyphSize = 15;

    explicit PanelSwitcher(QWidget *parent = nullptr);

    void setSegments(const QList<Segment> &segments);
    const QList<Segment> &segments() const { return m_segments; }
    // The panel shown as chosen; none, or one without a segment, raises no segment.
    void setSelection(const std::optional<SidebarPanel> &panel);
    const std::optional<SidebarPanel> &selection() const { return m_selection; }

    // Where the segment at `index` is drawn, in the control's coordinates.
    QRect segmentRect(qsizetype index) const;
    // The segment under `point`; -1 outside every segment.
    qsizetype segmentAt(QPoint point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void picked(const SidebarPanel &panel);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF frame() const;

    QList<Segment> m_segments;
    std::optional<SidebarPanel> m_selection;
    qsizetype m_hovered = -1;
};
