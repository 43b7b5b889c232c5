#pragma once

#include <QTextCursor>
#include <QUrl>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QTextDocument;

// Styled text built with a text cursor (PreviewText::insertAttributed), drawn straight from its
// document: no markup is ever parsed, so a span's "<img …>" stays those characters. Wrapping
// text answers heightForWidth, so a layout gives it the full height it needs; unwrapped text is
// as wide as its longest line. Text can be selected with the mouse and copied, and links act
// by the preview's rule (PreviewLinks): web and mail links go to the desktop, and an existing
// file is reported for the window to open.
class PreviewTextLabel : public QWidget {
    Q_OBJECT

public:
    explicit PreviewTextLabel(std::unique_ptr<QTextDocument> document, QWidget *parent = nullptr);
    ~PreviewTextLabel() override;

    QTextDocument *document() const { return m_document.get(); }
    QString text() const;

    void setWraps(bool wraps);
    // Extra room between lines, in points.
    void setLineSpacing(qreal spacing);
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }

    QString selectedText() const;
    void selectAll();
    // The URL of the link at `position`, empty where there is none.
    QUrl linkAt(QPointF position) const;
    // Clicks the link at `position`: what a press and release there without moving does.
    void activateLink(QPointF position);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void fileLinkActivated(const QUrl &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void layOutAt(qreal width) const;
    // Laying out a document costs its whole text, and a layout asks for the ideal, the widest
    // and the actual width in turn: so every answer is kept until the text or its options change.
    void forgetSizes();
    int positionAt(QPointF position) const;

    std::unique_ptr<QTextDocument> m_document;
    QTextCursor m_selection;
    bool m_wraps = true;
    bool m_selectable = true;
    bool m_dragged = false;
    QPointF m_pressPosition;
    QUrl m_pressedLink;
    mutable std::optional<QSize> m_sizeHint;
    struct Height {
        int width = -1;
        int height = 0;
    };
    mutable std::array<Height, 4> m_heights;
    mutable qsizetype m_nextHeight = 0;
};
