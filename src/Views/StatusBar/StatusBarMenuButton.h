#pragma once

#include <QToolButton>

// A borderless label that opens its menu on a click, with a small chevron after the text as
// desktop status bars draw it (the style's own indicator sits in the corner, over the text).
class StatusBarMenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit StatusBarMenuButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int chevronWidth = 7;
    static constexpr int chevronGap = 4;
};
