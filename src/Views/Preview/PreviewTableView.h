#pragma once

#include "Core/Preview/PreviewStyle.h"
#include "Core/Preview/PreviewTable.h"

#include <QWidget>

class PreviewCopyBlockButton;
class PreviewSideScroller;
class QGridLayout;

// A table as a grid of text, 16 points between columns and 7 between rows, a bold header row
// over a divider, scrolling sideways when wider than the page. Missing cells are empty. A "Copy
// table" button, which copies the table as Markdown, shows while the pointer is over it.
class PreviewTableView : public QWidget {
    Q_OBJECT

public:
    PreviewTableView(const PreviewTable &table, const PreviewStyle &style, const QColor &ordinary = QColor(),
                     QWidget *parent = nullptr);

    PreviewCopyBlockButton *copyButton() const { return m_copyButton; }
    QGridLayout *grid() const { return m_grid; }
    bool isHovering() const { return m_hovering; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    QGridLayout *m_grid = nullptr;
    PreviewSideScroller *m_area = nullptr;
    PreviewCopyBlockButton *m_copyButton = nullptr;
    bool m_hovering = false;
};
