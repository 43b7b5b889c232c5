#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Draws one catalogue entry as the sheet's row: title, version and the verified seal, the
// wrapped description, the install button, what the release may do, its size and, while it
// installs, a spinner; a press on an enabled button asks for the install. One delegate over
// one list keeps a catalogue of thousands of entries as cheap as the rows in sight.
class PluginCatalogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit PluginCatalogRowDelegate(QAbstractItemView &view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the row's button is drawn in a row at `row`.
    QRect buttonRect(const QRect &row, const QModelIndex &index) const;
    // Turns the spinner one step.
    void advance() { m_phase = (m_phase + 1) % 12; }

signals:
    void installRequested(int row);

private:
    struct Fonts;
    Fonts fonts() const;
    int textWidth(const QRect &row, const QModelIndex &index) const;

    QAbstractItemView &m_view;
    int m_phase = 0;
};
