#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

// The text of a code block, never wrapped, selectable and copyable. Long lines are cut into
// pieces of a few thousand characters, each shaped only when it is first painted or hit, so a
// line of a megabyte costs what the visible part of it costs rather than one huge layout on
// every paint. Printable ASCII is measured from its characters' advances, without shaping.
class PreviewCodeText : public QWidget {
    Q_OBJECT

public:
    // Characters per piece of a long line; pieces end on grapheme boundaries.
    static constexpr qsizetype pieceLength = 4096;

    PreviewCodeText(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr);
    ~PreviewCodeText() override;

    const QString &text() const { return m_text; }
    QColor colour() const { return m_colour; }
    QString selectedText() const;
    void selectAll();
    void select(qsizetype start, qsizetype end);
    // The offset in the text nearest to `position`.
    qsizetype offsetAt(QPointF position) const;
    // The pieces shaped so far, for telling that painting stays with what is shown.
    qsizetype shapedPieces() const;
    qsizetype pieceCount() const { return m_pieces.size(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Piece {
        qsizetype line = 0;
        qsizetype start = 0; // in the whole text
        qsizetype length = 0;
        qreal x = 0;
        qreal width = 0;
    };

    void cutIntoPieces();
    std::unique_ptr<QTextLayout> makeLayout(const QString &piece) const;
    QTextLayout &layoutOf(qsizetype piece) const;
    // The pieces of `line`: the first index and one past the last.
    std::pair<qsizetype, qsizetype> piecesOfLine(qsizetype line) const;

    QString m_text;
    QFont m_font;
    QColor m_colour;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    qreal m_width = 0;
    std::array<qreal, 0x7F - 0x20> m_asciiAdvances{};
    QList<Piece> m_pieces;
    // The index of each line's first piece, and one past the end.
    QList<qsizetype> m_lineStarts;
    mutable std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    qsizetype m_anchor = 0;
    qsizetype m_position = 0;
};
