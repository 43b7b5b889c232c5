#pragma once

#include "Core/Appearance/Theme.h"
#include "Core/Diff/DiffRow.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QRectF>

#include <optional>
#include <vector>

class QPropertyAnimation;
class QTextLayout;

// The list of a side-by-side diff: every row as the old line beside the new one, each with its
// number, changed sides tinted, gaps between hunks as a band with the later hunk's heading, and
// a middle column that is a thin line, or, when merges are offered, a strip that marks the
// current change block and carries its two merge arrows on the block's first row. Long lines
// wrap inside their half. Only the rows in view are drawn.
class DiffRowsView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The fixed measures of the list, in device-independent pixels.
    static constexpr qreal mergeMiddleWidth = 40;
    static constexpr qreal plainMiddleWidth = 1;
    static constexpr qreal numberPadding = 18;
    static constexpr qreal numberMargin = 8;
    static constexpr qreal arrowWidth = mergeMiddleWidth - 6;
    static constexpr qreal arrowHeight = 11;
    static constexpr qreal gapMargin = 10;
    static constexpr qreal gapVerticalMargin = 3;
    static constexpr qreal gapSpacing = 6;
    static constexpr double tint = 0.18;
    static constexpr double currentTint = 0.34;
    static constexpr double absentSideOpacity = 0.45;
    static constexpr int scrollMilliseconds = 150;

    explicit DiffRowsView(QWidget *parent = nullptr);

    void setRows(std::vector<DiffRow> rows);
    const std::vector<DiffRow> &rows() const { return m_rows; }
    void setOffersMerges(bool offers);
    bool offersMerges() const { return m_offersMerges; }
    void setCurrent(qsizetype block);
    // Reads the font, theme and tab width again.
    void applySettings();

    // One more than the largest block of the rows; 0 without blocks.
    qsizetype blockCount() const;
    // The first row of `block`, if any row has it.
    std::optional<qsizetype> firstRow(qsizetype block) const;
    // The largest line number on either side; 0 without lines.
    qsizetype widestNumber() const { return m_widestNumber; }

    // Measures, for the view's current width.
    qreal glyphWidth() const { return m_glyphWidth; }
    qreal middleWidth() const { return m_offersMerges ? mergeMiddleWidth : plainMiddleWidth; }
    qreal columnWidth() const;
    qreal numberColumnWidth() const;
    // The row's place in the list's content (0 at the top of the first row).
    QRectF rowRect(qsizetype row) const;
    // The merge arrow of a block's first row, in content coordinates; direction "left" is the
    // upper arrow. None where the row carries no arrows.
    std::optional<QRectF> arrowRect(qsizetype row, const QString &direction) const;
    // The row at a height in the content, if any.
    std::optional<qsizetype> rowAt(qreal y) const;

    // Centres the first row of `block`, gliding there unless `animated` is false.
    void scrollToBlock(qsizetype block, bool animated = true);

signals:
    // A click on a row of a change block.
    void blockClicked(qsizetype block);
    // A click on a merge arrow: "left" takes the right side's version into the left file.
    void arrowClicked(qsizetype block, const QString &direction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Row heights depend on the width (lines wrap) and the font: measured again when either
    // changes, then summed into `m_tops`. Measuring waits until the rows are wanted at a width
    // (drawn, or asked for), so a list made before it is sized measures nothing in vain.
    void invalidateLayout();
    void ensureLayout() const;
    void relayout();
    void updateScrollRange();
    qreal rowHeight(const DiffRow &row) const;
    // The width a line's text wraps to in its cell.
    qreal textWidth() const;
    qreal textHeight(const QString &text) const;
    // Wraps `layout` to the text width of a cell, one line below the other; the line count.
    int layOut(QTextLayout &layout) const;
    bool carriesArrows(const DiffRow &row) const;
    void paintRow(QPainter &painter, const DiffRow &row, const QRectF &rect) const;
    void paintGap(QPainter &painter, const DiffRow &row, const QRectF &rect) const;
    void paintCell(QPainter &painter, const std::optional<DiffLine> &line, const QRectF &rect) const;
    void paintMiddle(QPainter &painter, const DiffRow &row, const QRectF &rect) const;
    void paintText(QPainter &painter, const QString &text, const QPointF &at) const;
    double emphasis(const DiffRow &row) const;
    QPointF contentPoint(const QPoint &viewportPoint) const;
    std::optional<QString> arrowAt(qsizetype row, const QPointF &point) const;

    std::vector<DiffRow> m_rows;
    // The first row of each block, by block number.
    std::vector<qsizetype> m_firstRows;
    // The top of each row in the content, and the content's height last.
    std::vector<qreal> m_tops;
    qsizetype m_widestNumber = 0;
    qsizetype m_current = 0;
    bool m_offersMerges = false;

    Theme m_theme;
    QFont m_font;
    QFont m_gapFont;
    qreal m_glyphWidth = 1;
    qreal m_lineHeight = 1;
    qreal m_tabWidth = 32;
    bool m_fixedPitch = false;
    // The viewport width `m_tops` was measured at; -1 when they are to be measured again.
    int m_laidOutWidth = -1;
    QPointer<QPropertyAnimation> m_scroll;
};
