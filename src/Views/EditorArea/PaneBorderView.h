#pragma once

#include <QWidget>

// The mark of the active pane: a thin accent line just inside the pane's edges, laid over the
// pane's content without taking its clicks.
class PaneBorderView : public QWidget {
    Q_OBJECT

public:
    explicit PaneBorderView(QWidget *pane);

    bool isMarked() const { return m_marked; }
    void setMarked(bool marked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_marked = false;
};
