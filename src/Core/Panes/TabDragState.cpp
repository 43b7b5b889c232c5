/*
 * Stores which tab is being dragged and which group holds it, announcing each assignment before
 * and after.
 */
#include "Core/Panes/TabDragState.h"

TabDragState::TabDragState(QObject *parent)
    : QObject(parent)
{
}

void TabDragState::setDocumentID(const std::optional<QUuid> &documentID)
{
    emit willChange();
    m_documentID = documentID;
    emit documentIDChanged();
}

void TabDragState::setSourceGroupIndex(const std::optional<qint64> &index)
{
    emit willChange();
    m_sourceGroupIndex = index;
    emit sourceGroupIndexChanged();
}

void TabDragState::begin(const QUuid &documentID, qint64 groupIndex)
{
    // The two fields change one after the other, so listeners to documentIDChanged still see the
    // previous group index.
    setDocumentID(documentID);
    setSourceGroupIndex(groupIndex);
}
