#pragma once

#include <QScrollArea>

// An area that scrolls its content sideways only, without scroll bars, exactly as tall as the
// content: code lines and wide tables scroll; the page around them scrolls up and down.
class PreviewSideScroller : public QScrollArea {
    Q_OBJECT

public:
    explicit PreviewSideScroller(QWidget *content, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void fitContent();
};
