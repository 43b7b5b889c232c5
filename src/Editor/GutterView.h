#pragma once

#include "Core/Appearance/Theme.h"

#include <QPointer>
#include <QRawFont>
#include <QWidget>

#include <array>
#include <optional>

class EditorSessionInterface;

// The line-number strip at the left of a pane's text: the numbers of the visible lines, the
// caret's line emphasised, a mark on every bookmarked line, and a click in the left margin
// that toggles the bookmark of the line beside it. y grows downwards from the top edge, as
// in the text view, and the rows line up with the text view's visible rows.
//
// The session sets the theme and the font, asks for a new width when the line count may have
// changed, and repaints the gutter after scrolling; after edits and caret moves only the rows
// whose numbers moved or changed style are repainted.
class GutterView : public QWidget {
    Q_OBJECT

public:
    explicit GutterView(QWidget *parent = nullptr);
    ~GutterView() override;

    // Without a session the gutter draws only its background.
    EditorSessionInterface *session() const;
    void setSession(EditorSessionInterface *session);

    const Theme &theme() const { return m_theme; }
    void setTheme(const Theme &theme);

    // The width the container gives the gutter.
    qreal preferredWidth() const { return m_preferredWidth; }
    // The width of the bookmark margin at the left edge.
    qreal markerMargin() const { return m_markerMargin; }

    // Sizes the gutter for a text of `lineCount` lines (never fewer than three digits' room);
    // true when the width changed, so that the container is laid out again.
    bool updateWidth(qint64 lineCount);

    // Repaints the numbers beside rows `firstRow` to `lastRow` of the text view's layout, or to
    // the bottom when `lastRow` is negative.
    void updateRows(qsizetype firstRow, qsizetype lastRow);
    // Repaints the number of the caret's line and of the line it left, once it changed lines.
    void followCaret();

    // The 1-based line beside a vertical position in the gutter.
    std::optional<qint64> line(qreal y) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // The numbers are drawn in the widget's font (the caret's line in its bold variant).
    void changeEvent(QEvent *event) override;

private:
    // The ten digits of one font, shaped once: every number of a frame is then placed from
    // them and drawn in one go.
    struct Digits {
        QRawFont rawFont;
        std::array<quint32, 10> glyphs{};
        std::array<qreal, 10> advances{};
        qreal ascent = 0;
    };
    // The numbers of one style gathered over a frame.
    struct Numbers {
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    void drawBookmark(QPainter &painter, qreal y, qreal lineHeight) const;
    static std::optional<Digits> shapedDigits(const QFont &font);
    // Places `line`'s digits with their right edge at `right` and their top at `top`.
    static void place(qint64 line, const Digits &digits, qreal right, qreal top, Numbers &into);
    static void draw(QPainter &painter, const Digits &digits, const Numbers &numbers, const QColor &colour);

    QPointer<EditorSessionInterface> m_session;
    Theme m_theme = Theme::defaultLight();
    qreal m_preferredWidth = 46;
    qreal m_markerMargin = 16;
    // Digits of the font and of its bold variant; none when a font's digits do not come out as
    // ten glyphs of one font, and the numbers are drawn as text.
    std::optional<Digits> m_digits;
    std::optional<Digits> m_boldDigits;
    bool m_digitsShaped = false;
    // What the width was measured for: a new width is measured only when these change.
    int m_measuredDigits = 0;
    // The line whose number was last asked to be drawn bold.
    qint64 m_caretLine = 0;
};
