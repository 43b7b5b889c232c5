#pragma once

#include "Views/Plugins/PanelNodeView.h"

class QLabel;

// A "heading" block (a semibold caption on one line, cut with "…") or a "text" block (wrapped
// to as many lines as it needs, primary or secondary). Plain text always: what a plug-in
// writes is never read as markup. A heading is painted rather than laid out, so that a panel
// redrawn with new headings, as one following the caret is, lays nothing out again.
class PanelLabelView : public PanelNodeView {
public:
    PanelLabelView(Kind kind, QWidget *parent = nullptr);

    void present(const PanelNode &node) override;
    QString text() const { return m_text; }
    // The text block's label; none for a heading.
    QLabel *label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool isHeading() const;
    void tint();

    QLabel *m_label = nullptr;
    QString m_text;
    bool m_secondary = true;
};
