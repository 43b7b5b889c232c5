#pragma once

#include "Core/Window/AlertPresenter.h"

// Where one window's alerts go: the window's own presenter when it has one, else the
// application's; with neither, nobody can be asked and the cancelling answer is taken, so no
// question goes on by itself. The window and the models it holds ask through this one object,
// so a presenter installed later reaches all of them.
class WindowAlertPresenter final : public AlertPresenter {
public:
    explicit WindowAlertPresenter(AlertPresenter *application = nullptr) : m_application(application) {}

    void setWindowPresenter(AlertPresenter *presenter) { m_window = presenter; }

    // While one lives, every alert of the window is answered unseen with its cancelling button:
    // what an agent asks the window to do must never wait on a person.
    class Unattended {
    public:
        explicit Unattended(WindowAlertPresenter &alerts) : m_alerts(alerts) { ++m_alerts.m_unattended; }
        ~Unattended() { --m_alerts.m_unattended; }
        Unattended(const Unattended &) = delete;
        Unattended &operator=(const Unattended &) = delete;

    private:
        WindowAlertPresenter &m_alerts;
    };

    int present(const Alert &alert) override;
    // A warning saying `message`, with "OK"; the window it stands over names the program.
    void presentError(const QString &message);

private:
    AlertPresenter *const m_application;
    AlertPresenter *m_window = nullptr;
    int m_unattended = 0;
};
