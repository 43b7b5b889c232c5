#pragma once

#include <QLabel>

// One line of text cut at its start when it does not fit ("…/src/views"), so the end of a
// long path stays in view. Narrows as far as its layout wants.
class HeadElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit HeadElidedLabel(QWidget *parent = nullptr);

    const QString &fullText() const { return m_fullText; }
    void setFullText(const QString &text);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
