/*
 * Turns changes of the find state and of the dialog preference into one deferred decision: show
 * the dialog or drop it. A change starts a zero-interval timer, update() records what is wanted,
 * and showing waits one more turn and checks that again. The dialog is built on demand and given
 * up on dismissal, so a null m_dialog means none is open.
 */
#include "Views/Find/FindDialogPresenter.h"

#include "Core/Find/FindState.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/FindCommands.h"
#include "Platform/MainThread.h"
#include "Views/Find/FindDialog.h"
#include "Views/Find/FindViewSupport.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

FindDialogPresenter::FindDialogPresenter(Workspace &workspace, QWidget &host, FindInFilesActions actions)
    : QObject(&host), m_workspace(workspace), m_host(&host), m_actions(std::move(actions))
{
    // One update per turn of the event loop, however many changes it brought.
    QTimer *pending = FindViewSupport::oncePerTurn(*this, [this] { update(); });
    connect(&workspace.find(), &FindState::changed, pending, qOverload<>(&QTimer::start));
    connect(&AppSettings::shared(), &AppSettings::useFindDialogChanged, pending, qOverload<>(&QTimer::start));
    // A utility window leaves with its application and comes back with it.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (m_dialog)
            m_dialog->setVisible(state == Qt::ApplicationActive);
    });
    // A find that was visible before the presenter existed brings no change signal, so the first
    // update is asked for here.
    pending->start();
}

FindDialogPresenter::~FindDialogPresenter()
{
    m_wantsVisible = false;
    // The dialog is a child of the editor window, not of this object, and would outlive it
    // otherwise.
    dismiss();
}

void FindDialogPresenter::update()
{
    m_wantsVisible = AppSettings::shared().useFindDialog() && m_workspace.find().isVisible();
    if (!m_wantsVisible) {
        dismiss();
        return;
    }
    // One turn later, when the host is sure to be in its window; a hide that came meanwhile wins.
    MainThread::post([self = QPointer<FindDialogPresenter>(this)] {
        if (self && self->m_wantsVisible && self->m_workspace.find().isVisible())
            self->show();
    });
}

void FindDialogPresenter::show()
{
    if (!m_host || !m_host->window()->isVisible())
        return;
    QWidget *editorWindow = m_host->window();
    if (!m_dialog) {
        m_dialog = new FindDialog(m_workspace, m_actions, editorWindow);
        connect(m_dialog, &FindDialog::closeRequested, this, &FindDialogPresenter::closeFromTitleBar);
        m_dialog->placeOver(*editorWindow);
        m_dialog->show();
    }
    const qint64 request = m_workspace.find().focusRequests();
    // A new dialog starts at -1, so a count of 3 activates it; further updates with 3 return here
    // and leave the keyboard alone.
    if (request == m_focusRequest)
        return;
    m_focusRequest = request;
    m_dialog->raise();
    m_dialog->activateWindow();
}

void FindDialogPresenter::dismiss()
{
    if (!m_dialog)
        return;
    m_dialog->hide();
    // Deleted later, not here, because the call can come from the dialog's own close event.
    m_dialog->deleteLater();
    m_dialog = nullptr;
    m_focusRequest = -1;
}

void FindDialogPresenter::closeFromTitleBar()
{
    // With the find still visible, the next update would open the dialog again.
    FindCommands(m_workspace).hideFind();
    dismiss();
}
