#pragma once

#include "Core/Appearance/Theme.h"
#include "Platform/NextTurn.h"

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class EditorSessionInterface;
class TextStorage;
struct TextEditInfo;

// A narrow overview of the whole document at the right of a pane: each line, or each group
// of lines, is a thin bar in its highlighting colour, the visible part of the text is marked,
// and a press or drag scrolls the text to the line under the pointer. y grows downwards.
//
// The bars of a row depend only on the text, its colours and the map's size, so they are
// kept between paints: scrolling repaints only the marker, recolouring recomputes only the
// rows it touched, and only an edit of the characters (which may move every line) or a new
// size measures all the lines again.
class DocumentMapView : public QWidget {
    Q_OBJECT

public:
    // The text columns the drawing width stands for.
    static constexpr qreal columnSpan = 110;

    explicit DocumentMapView(QWidget *parent = nullptr);
    ~DocumentMapView() override;

    // Without a session the map draws only its background.
    EditorSessionInterface *session() const;
    void setSession(EditorSessionInterface *session);

    const Theme &theme() const { return m_theme; }
    void setTheme(const Theme &theme);

    // True between a press in the map and its release.
    bool isDragging() const { return m_isDragging; }

    // The colour of the character at `offset`: the highlighter's foreground colour there, else
    // the theme's text colour.
    QColor tokenColour(qsizetype offset, const TextStorage &storage) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // One row's bar; a row without one (empty lines only) has a zero width.
    struct Bar {
        qreal x = 0;
        qreal width = 0;
        QColor colour;
    };

    // Scrolls the text so that the line for a point's proportional height is centred.
    void scroll(qreal y);
    void follow(TextStorage *storage);
    void storageEdited(const TextEditInfo &info);
    // Measures the rows that changed since the last paint: the rows of the edited lines, or
    // every row when the line count or the size changed. Every row of a text of millions of
    // lines is measured a turn later (`m_measureNextTurn`), and the bars it had are painted.
    void updateBars(qint64 lineCount);
    void measureAll(qint64 lineCount, qint64 linesPerRow, qint64 usedRows);
    struct LongestLine {
        qint64 start = 0;
        qint64 length = -1;
    };
    // Of the lines that `row` stands for. Reads only the storage, so rows are measured side by side.
    LongestLine longestLineOf(qint64 row) const;
    Bar barFor(const LongestLine &line) const;

    QPointer<EditorSessionInterface> m_session;
    Theme m_theme = Theme::defaultLight();
    bool m_isDragging = false;

    QPointer<TextStorage> m_storage;
    QMetaObject::Connection m_storageConnection;
    std::vector<Bar> m_bars;
    bool m_barsValid = false;
    // A measure of every row, asked for on one turn, is due at the paint after it.
    NextTurn m_measureNextTurn;
    bool m_measureDue = false;
    // The line count and lines per row the bars were measured for.
    qint64 m_lineCount = 0;
    qint64 m_linesPerRow = 1;
    // The text edited since the bars were measured, in the current text's offsets; empty
    // (from > to) when nothing was.
    qsizetype m_staleFrom = 1;
    qsizetype m_staleTo = 0;
    // The storage's line count after the last edit seen: an edit that keeps it repaints the
    // rows of its own lines alone.
    qsizetype m_storageLines = -1;
};
