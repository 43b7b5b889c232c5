#pragma once

#include "Views/Find/FindInFilesActions.h"

#include <QObject>
#include <QPointer>

class FindDialog;
class QWidget;
class Workspace;

// Shows a window's find form in the floating find dialog while the find is visible and the
// user prefers the dialog (`AppSettings::useFindDialog`), and takes it away when the find is
// hidden, the preference goes off or the host widget goes. Each new focus request brings the
// dialog forward and gives it the keyboard; a dialog that went away opens afresh, placed over
// its editor window again.
//
// `host` is any widget of the editor window; the presenter belongs to it. Main thread only.
class FindDialogPresenter : public QObject {
    Q_OBJECT

public:
    FindDialogPresenter(Workspace &workspace, QWidget &host, FindInFilesActions actions = {});
    ~FindDialogPresenter() override;

    // The dialog while it is shown.
    FindDialog *dialog() const { return m_dialog; }

private:
    void update();
    void show();
    void dismiss();
    void closeFromTitleBar();

    Workspace &m_workspace;
    QPointer<QWidget> m_host;
    const FindInFilesActions m_actions;
    bool m_wantsVisible = false;
    QPointer<FindDialog> m_dialog;
    // The focus request the dialog last answered; none since it opened.
    qint64 m_focusRequest = -1;
};
