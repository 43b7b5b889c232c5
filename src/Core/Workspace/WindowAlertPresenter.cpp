/*
 * Shows an alert through the window's own presenter, else through the one set for the whole
 * program, else as a logged warning.
 */
#include "Core/Workspace/WindowAlertPresenter.h"

#include <QDebug>

#include <algorithm>

namespace {

AlertPresenter *applicationAlertPresenter = nullptr;

} // namespace

void WindowAlertPresenter::setApplicationPresenter(AlertPresenter *presenter)
{
    applicationAlertPresenter = presenter;
}

int WindowAlertPresenter::present(const Alert &alert)
{
    AlertPresenter *presenter = m_window ? m_window : applicationAlertPresenter;
    if (presenter)
        return presenter->present(alert);
    qWarning().noquote() << alert.messageText << alert.informativeText;
    // With nobody to ask, the last button is the answer: 1 for Replace and Cancel, so Cancel;
    // without buttons it is 0, not -1.
    return std::max<int>(0, alert.buttons.size() - 1);
}

void WindowAlertPresenter::presentError(const QString &message)
{
    present(Alert{Alert::Style::warning, QStringLiteral("Halvenor"), message, {QStringLiteral("OK")}});
}
