#pragma once

#include "Core/Window/Alert.h"

// Shows a window's alerts and waits for the answer. The application draws them as message
// boxes over the window; tests answer them themselves.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // The index of the button that was chosen in `alert.buttons`.
    virtual int present(const Alert &alert) = 0;

protected:
    AlertPresenter() = default;
};
