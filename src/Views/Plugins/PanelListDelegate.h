#pragma once

#include "Views/Plugins/PanelListModel.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

// Draws a `PanelListLine`: the chevron column, the symbol, the title cut to one line with its
// detail under it, and the tinted badge at the trailing edge. No hover or chosen backing:
// panel rows are buttons, not a selection.
class PanelListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int chevronFrame = 10;
    static constexpr int chevronSize = 9;
    // The least room between the title and the badge.
    static constexpr int badgeGap = 4;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The one height of every line of `model` in a list whose font is `base`.
    static int lineHeight(const QFont &base, const PanelListModel &model);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // The styles of a line by the list's font, worked out once per font rather than per line.
    struct Fonts {
        QFont base;
        QFont title;
        QFont detail;
        QFont badge;
        QFontMetrics titleMetrics{title};
        QFontMetrics detailMetrics{detail};
        QFontMetrics badgeMetrics{badge};
    };

    const Fonts &fonts(const QFont &base) const;
    const QPixmap &glyph(const QString &symbol, int size, const QColor &colour, qreal ratio) const;

    mutable QHash<QString, QPixmap> m_glyphs;
    mutable std::optional<Fonts> m_fonts;
};
