#pragma once

#include <QLabel>

// A one-line label that cuts its text where asked (at the head for folders, at the tail for
// titles) when its row gives it too little room; its size hint asks for the whole text.
class TerminalElidedLabel : public QLabel {
    Q_OBJECT

public:
    TerminalElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    const QString &fullText() const { return m_full; }
    void setFullText(const QString &text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode;
    QString m_full;
};
