#pragma once

#include "Core/Preview/PreviewListItem.h"
#include "Core/Preview/PreviewStyle.h"

#include <QColor>
#include <QWidget>

class PreviewTextLabel;
class QLabel;

// One list item: its marker (a number or bullet right-aligned in at least 18 points, or a task
// box, ticked in the accent colour or empty), then its text and the blocks nested under it.
class PreviewListItemView : public QWidget {
    Q_OBJECT

public:
    PreviewListItemView(const PreviewListItem &item, const QString &marker, const PreviewStyle &style,
                        const QColor &ordinary = QColor(), QWidget *parent = nullptr);

    QLabel *marker() const { return m_marker; }
    PreviewTextLabel *textLabel() const { return m_text; }
    // The task box's symbol ("checkmark.square.fill" or "square"); empty for other items.
    QString markerSymbol() const { return m_symbol; }

private:
    QLabel *m_marker = nullptr;
    PreviewTextLabel *m_text = nullptr;
    QString m_symbol;
};
