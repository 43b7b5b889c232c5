#pragma once

#include "Core/Window/TextPromptPresenter.h"

#include <QPointer>
#include <QWidget>

// Asks a text prompt in a dialog over a window: the question, an explanation when there is
// one, a field that has the keyboard from the start, and the prompt's buttons.
class TextPromptDialog : public TextPromptPresenter {
public:
    // Field size, in pixels.
    static constexpr QSize fieldSize{280, 24};

    explicit TextPromptDialog(QWidget *window) : m_window(window) {}

    std::optional<QString> present(const TextPrompt &prompt) override;

private:
    QPointer<QWidget> m_window;
};
