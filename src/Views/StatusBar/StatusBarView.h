#pragma once

#include "Platform/NextTurn.h"

#include <QPointer>
#include <QWidget>

class EditorDocument;
class EditorToolsBadge;
class ModelProxyBadge;
class EditorSession;
class QLabel;
class StatusBarContent;
class Workspace;

// The one-line strip at the foot of an editor window. With an active document it shows that
// document's row (StatusBarContent), with the caret and selection of the active pane's editor
// of it; without one only "Ready". The badges close it on the right either way. It keeps no state of its own: whenever
// the window publishes a change, at most once per turn, it looks up the active document and
// pane again.
class StatusBarView : public QWidget {
    Q_OBJECT

public:
    explicit StatusBarView(Workspace &workspace, QWidget *parent = nullptr);

    QLabel *readyLabel() const { return m_ready; }
    StatusBarContent *content() const { return m_content; }
    EditorToolsBadge *editorToolsBadge() const { return m_editorTools; }
    ModelProxyBadge *modelProxyBadge() const { return m_modelProxy; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void follow();
    EditorSession *activeEditor(EditorDocument &document) const;

    QPointer<Workspace> m_workspace;
    QLabel *m_ready;
    StatusBarContent *m_content;
    EditorToolsBadge *m_editorTools;
    ModelProxyBadge *m_modelProxy;
    NextTurn m_follow;
};
