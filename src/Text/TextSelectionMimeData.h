#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QMimeData>
#include <QPointer>

class TextStorage;

// The X11 primary selection of a text view. Selecting with the mouse or Shift and the arrows
// offers the selection on every change; copying the text each time would cost a copy of a
// large selection per keystroke, so the text is read only when another program asks for it.
class TextSelectionMimeData : public QMimeData {
    Q_OBJECT

public:
    TextSelectionMimeData(TextStorage *storage, const QList<TextRange> &ranges);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QPointer<TextStorage> m_storage;
    QList<TextRange> m_ranges;
};
