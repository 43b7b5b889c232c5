#pragma once

#include "Views/Plugins/PanelNodeView.h"

class QLabel;

// A "heading" block (a semibold caption on one line, cut with "…") or a "text" block (wrapped
// to as many lines as it needs, primary or secondary). Plain text always: what a plug-in
// writes is never read as markup.
class PanelLabelView : public PanelNodeView {
public:
    PanelLabelView(Kind kind, QWidget *parent = nullptr);

    void present(const PanelNode &node) override;
    QString text() const { return m_text; }
    QLabel *label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void tint();
    bool isHeading() const;
    void elide();

    QLabel *m_label;
    QString m_text;
    bool m_secondary = true;
};
