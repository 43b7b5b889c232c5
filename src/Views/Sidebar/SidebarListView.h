#pragma once

#include <QListView>

class SidebarRowModel;

// A sidebar list: rows drawn in the sidebar's row look, on the sidebar's own background, with
// no frame and no selection of the list's own (a row shows as chosen when its data says so).
// A click on a row reports its index; the list never takes the keyboard from the editor.
class SidebarListView : public QListView {
    Q_OBJECT

public:
    explicit SidebarListView(SidebarRowModel &model, QWidget *parent = nullptr);

    // The sidebar's list look: no frame, no selection or keyboard of its own, hover, the
    // sidebar's background, a menu asked for by the owner. Each list adds its own margins.
    static void applySidebarLook(QListView &list);

    SidebarRowModel &rows() const { return m_model; }
    // Where row `index` is drawn, in the list's viewport.
    QRect rowRect(int index) const;

signals:
    void rowClicked(int index);
    void rowMenuRequested(int index, const QPoint &globalPosition);

private:
    SidebarRowModel &m_model;
};
