#pragma once

#include <QWidget>

#include <memory>

class PanelListDelegate;
class PanelListModel;

// A plug-in panel's long list: as tall as all its lines, inside the panel's own scroll area,
// painting only the lines in view through its delegate and taking a click anywhere on a
// line's rectangle. One widget for the whole list, however many lines, so a render of a
// hundred thousand rows costs one list.
class PanelListView : public QWidget {
    Q_OBJECT

public:
    // Takes `model` as its child.
    explicit PanelListView(PanelListModel *model, QWidget *parent = nullptr);
    ~PanelListView() override;

    PanelListModel &model() const { return *m_model; }
    int lineHeight() const { return m_lineHeight; }
    // Where line `row` is drawn, in the list's coordinates.
    QRect lineRect(int row) const;
    // The line under `point`; -1 below the last.
    int lineAt(QPoint point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void lineClicked(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Fits the list's height to its lines after the model changed.
    void fit();

    PanelListModel *m_model;
    std::unique_ptr<PanelListDelegate> m_delegate;
    int m_lineHeight = 0;
    int m_pressed = -1;
};
