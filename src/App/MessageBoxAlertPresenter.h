#pragma once

#include "Core/Window/AlertPresenter.h"

#include <QPointer>
#include <QWidget>

// Draws a window's alerts as message boxes modal to that window (to the active window when
// none is given) and waits for the answer.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    explicit MessageBoxAlertPresenter(QWidget *window = nullptr) : m_window(window) {}

    int present(const Alert &alert) override;

private:
    QPointer<QWidget> m_window;
};
