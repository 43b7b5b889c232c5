#pragma once

#include "Core/Preview/PreviewStyle.h"

#include <QString>
#include <QWidget>

#include <optional>

class PreviewCopyBlockButton;
class PreviewTextLabel;
class QScrollArea;

// A code block: its language as a caption, then the code, selectable, in the style's code font,
// in an area that scrolls sideways rather than wrapping, on a rounded surface. A "Copy code"
// button shows in the top trailing corner while the pointer is over the block.
class PreviewCodeBlockView : public QWidget {
    Q_OBJECT

public:
    PreviewCodeBlockView(const QString &text, const std::optional<QString> &language, const PreviewStyle &style,
                         QWidget *parent = nullptr);

    PreviewCopyBlockButton *copyButton() const { return m_copyButton; }
    PreviewTextLabel *codeLabel() const { return m_code; }
    QScrollArea *codeArea() const { return m_area; }
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    PreviewStyle m_style;
    PreviewTextLabel *m_code = nullptr;
    QScrollArea *m_area = nullptr;
    PreviewCopyBlockButton *m_copyButton = nullptr;
    bool m_hovering = false;
};
