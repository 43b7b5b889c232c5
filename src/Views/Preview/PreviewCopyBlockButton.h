#pragma once

#include "Core/Preview/PreviewStyle.h"

#include <QAbstractButton>
#include <QTimer>

#include <functional>

// The small button that copies a block's text: "doc.on.doc" with the tooltip "Copy", and after
// a copy that took, "checkmark" in the accent colour with "Copied" for 1.5 s. A newer copy
// starts the 1.5 s again. `text` is asked at each click, so it copies what the block shows then.
class PreviewCopyBlockButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int confirmationMilliseconds = 1500;

    PreviewCopyBlockButton(std::function<QString()> text, const QString &label, const PreviewStyle &style,
                           QWidget *parent = nullptr);

    bool isCopied() const { return m_copied; }
    QSize sizeHint() const override;

signals:
    void copiedChanged(bool copied);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void copy();
    void setCopied(bool copied);

    std::function<QString()> m_text;
    PreviewStyle m_style;
    bool m_copied = false;
    QTimer m_reset;
};
