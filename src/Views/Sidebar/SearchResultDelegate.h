#pragma once

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class SearchResultsModel;

// Draws the rows of the search results: a file row as its name in bold, a result row as its
// line number in a narrow right-aligned column and its line's text on one line; both with a
// tick box in front while results are being chosen. A click on a tick box flips it, a click
// elsewhere on a result row opens the result.
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int lineNumberWidth = 34;

    SearchResultDelegate(const SearchResultsModel &model, std::function<bool()> showsTicks, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // Over a tick box, says what ticking it chooses; elsewhere the row's own tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The tooltip of a row's tick box.
    QString tickHelp(const QModelIndex &index) const;

    // Where a row's tick box is drawn.
    QRect checkRect(const QStyleOptionViewItem &option) const;

signals:
    void tickClicked(const QModelIndex &index);
    void resultClicked(const QModelIndex &index);

private:
    struct RowHeights {
        QFont font;
        int file = 0;
        int result = 0;
    };

    const SearchResultsModel &m_model;
    std::function<bool()> m_showsTicks;
    mutable std::optional<RowHeights> m_rowHeights;
};
