#include "Core/Window/WindowAlertPresenter.h"

#include "Platform/LogCategories.h"

#include <QDebug>

#include <algorithm>

int WindowAlertPresenter::present(const Alert &alert)
{
    AlertPresenter *presenter = m_window ? m_window : m_application;
    if (presenter && m_unattended == 0)
        return presenter->present(alert);
    // Nobody to ask, or nobody may be: take the cancelling answer, so no question goes on by
    // itself.
    qCWarning(lcAlerts).noquote() << alert.messageText << alert.informativeText;
    return std::max<int>(0, alert.buttons.size() - 1);
}

void WindowAlertPresenter::presentError(const QString &message)
{
    present(Alert{Alert::Style::warning, message, {}, {QStringLiteral("OK")}});
}
