#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

// The tab being dragged between the panes of a window. One per window, for its whole life;
// idle while `documentID` is none. The tab strip's drop handling writes both fields as the tab
// moves from pane to pane and clears them when the drop completes. Main thread only.
//
// `willChange` is sent before every assignment of a field, also of the value already held;
// the field's own change signal follows once the value is stored.
class TabDragState : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QUuid> documentID READ documentID WRITE setDocumentID NOTIFY documentIDChanged)
    Q_PROPERTY(std::optional<qint64> sourceGroupIndex READ sourceGroupIndex WRITE setSourceGroupIndex NOTIFY
                   sourceGroupIndexChanged)

public:
    explicit TabDragState(QObject *parent = nullptr);

    const std::optional<QUuid> &documentID() const { return m_documentID; }
    void setDocumentID(const std::optional<QUuid> &documentID);
    // The index, in the window's list of groups, of the group now holding the dragged tab.
    const std::optional<qint64> &sourceGroupIndex() const { return m_sourceGroupIndex; }
    void setSourceGroupIndex(const std::optional<qint64> &index);

    // A drag of `documentID`'s tab starts in the group at `groupIndex`; an earlier drag's
    // values are simply overwritten.
    void begin(const QUuid &documentID, qint64 groupIndex);

signals:
    void willChange();
    void documentIDChanged();
    void sourceGroupIndexChanged();

private:
    std::optional<QUuid> m_documentID;
    std::optional<qint64> m_sourceGroupIndex;
};
