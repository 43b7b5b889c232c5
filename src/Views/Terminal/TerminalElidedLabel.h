#pragma once

#include <QFontMetrics>
#include <QLabel>

// A one-line label that cuts its text where asked (at the head, at the tail) when its row gives
// it too little room; its size hint asks for the whole text. Cut in the middle, the text is a
// path: its folder part is cut in the middle and its last name stays whole while it fits.
class TerminalElidedLabel : public QLabel {
    Q_OBJECT

public:
    TerminalElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    const QString &fullText() const { return m_full; }
    void setFullText(const QString &text);
    QSize sizeHint() const override;
    // `text` as the label draws it in `width` pixels.
    static QString elided(const QString &text, Qt::TextElideMode mode, const QFontMetrics &metrics, int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode;
    QString m_full;
};
