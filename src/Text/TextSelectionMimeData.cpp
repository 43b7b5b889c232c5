/*
 * Offers ranges of a storage as plain text and copies the characters only in retrieveData. The
 * storage is held by a QPointer, so once it is destroyed the answer is an empty QVariant.
 */
#include "Text/TextSelectionMimeData.h"

#include "Text/TextStorage.h"

namespace {
const QString plainText = QStringLiteral("text/plain");
}

TextSelectionMimeData::TextSelectionMimeData(TextStorage *storage, const QList<TextRange> &ranges)
    : m_storage(storage)
    , m_ranges(ranges)
{
}

QStringList TextSelectionMimeData::formats() const
{
    return {plainText};
}

bool TextSelectionMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == plainText;
}

QVariant TextSelectionMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    Q_UNUSED(type)
    if (mimeType != plainText || !m_storage)
        return {};
    // The text may have changed since the selection was offered; what still fits is given.
    QStringList parts;
    // Each range is checked against the present length; one that no longer fits is left out,
    // without an empty line in its place.
    for (const TextRange &range : m_ranges) {
        if (range.fitsIn(m_storage->length()))
            parts.append(m_storage->substring(range).value_or(QString()));
    }
    return parts.join(QLatin1Char('\n'));
}
