#pragma once

#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewStyle.h"
#include "Views/Preview/PreviewRendering.h"
#include "Views/Preview/PreviewRenderingFrame.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFormat>

class QTextTable;
class QTextTableCell;

// Writes top-level preview blocks at a cursor, block by block, into the document of a
// rendering, and notes in that rendering where each block starts, its figures and its copy
// regions. Every position it records is read from the cursor: frame and table boundaries and
// block separators take positions of their own.
//
// Each block that writes anything opens with one character at the cursor (a block separator,
// or the start of a frame), except a paragraph written in the document's untouched first
// block; a frame leaves the cursor in the empty block Qt keeps after it.
class PreviewTextRun {
public:
    // Writes at `cursor`, at the end of a block. `fresh` when that block is the document's
    // first and nothing was written in it; `figureBase` is the index of the first figure
    // written, in the whole rendering.
    PreviewTextRun(const PreviewStyle &style, PreviewRendering &written, QTextCursor cursor, bool fresh, int figureBase);

    // The settings of a document that shows a rendering in `style`.
    static void prepare(QTextDocument *document, const PreviewStyle &style);
    // The gap above the top-level block at `index`.
    static qreal gapBefore(qsizetype index);
    // Whether the block writes anything at the top level: those that do not take the start of
    // the next one that does.
    static bool writes(const PreviewNode &node);
    // Qt keeps a block before and after every frame; those that hold nothing take no room.
    // Applies to the blocks from `first` to `last`, both included.
    static void collapseSpacers(QTextBlock first, const QTextBlock &last);

    void appendTopLevel(const PreviewNode &node, qreal gap);
    // Top-level blocks written before the run whose start is the next output.
    void addPending(int count) { m_pendingStarts += count; }
    // Gives the blocks still waiting for output the start `position`.
    void noteStart(int position);
    int position() const { return m_cursor.position(); }

private:
    // What a block hands down to the blocks nested in it.
    struct Nesting {
        // The text colour; invalid for the theme's foreground.
        QColor colour;
        int depth = 0;
        qreal indent = 0;
    };

    void append(const PreviewNode &node, const Nesting &nesting, qreal gap);
    void heading(int level, const QList<PreviewSpan> &spans, const Nesting &nesting, qreal gap);
    void code(const QString &text, const std::optional<QString> &language, const Nesting &nesting, qreal gap);
    void quote(const QList<PreviewNode> &children, const Nesting &nesting, qreal gap);
    void list(const PreviewList &list, const Nesting &nesting, qreal gap);
    void rule(const Nesting &nesting, qreal gap);
    void table(const PreviewTable &table, const Nesting &nesting, qreal gap);
    void tabAlignedTable(const PreviewTable &table, int columns, const Nesting &nesting, qreal gap);
    int tabAlignedRow(const QList<PreviewTable::Cell> &cells, int columns, const QList<QTextOption::Tab> &tabs, bool bold,
                      const QColor &colour, qreal top);
    void figure(const PreviewFigure &figure, const Nesting &nesting, qreal gap);
    void inline_(const QList<PreviewSpan> &spans, const QFont &font, const QColor &colour, bool bold = false);
    int openBlock(QTextBlockFormat format, const QTextCharFormat &characters);
    QTextFrame *openFrame(const QTextFrameFormat &format);
    QTextTable *openTable(int rows, int columns, const QTextTableFormat &format);
    void closeFrame(QTextFrame *frame);

    static void setCellFormat(const QTextTableCell &cell, const QTextTableCellFormat &format);
    static QTextBlockFormat paragraphFormat(qreal indent, qreal top, qreal lineSpacing);
    static void setOuter(QTextFrameFormat &format, PreviewRenderingFrame::Kind kind, qreal indent, qreal top, qreal bottom);
    static QTextFrameFormat framed(PreviewRenderingFrame::Kind kind, qreal indent, qreal gap);
    static QTextTableFormat ruledTableFormat(qreal indent, qreal top, qreal bottom);
    QTextTableCellFormat ruledCellFormat() const;
    QTextCharFormat bodyFormat() const;
    static QFont bodyFont(const PreviewStyle &style);
    static QFont emboldened(QFont font);
    static QString flattened(QString text);
    static QString rowText(const PreviewTable::Cell &cell);

    const PreviewStyle &m_style;
    PreviewRendering &m_written;
    QTextCursor m_cursor;
    // Nothing has been written in the cursor's block yet.
    bool m_fresh = true;
    int m_figureBase = 0;
    // Top-level blocks whose start is the position of the next output.
    int m_pendingStarts = 0;
    QColor m_foreground, m_dimmed, m_line, m_keyword;
    QFont m_body;
    qreal m_labelHeight = 0;
};
