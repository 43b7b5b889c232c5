#pragma once

#include "Core/Window/TextPrompt.h"

#include <optional>

// Asks a window's text prompts and waits for the answer. The application draws them as dialogs
// over the window; tests answer them themselves.
class TextPromptPresenter {
public:
    virtual ~TextPromptPresenter() = default;

    // The field's text when the first button was chosen; none when the prompt was cancelled.
    virtual std::optional<QString> present(const TextPrompt &prompt) = 0;

protected:
    TextPromptPresenter() = default;
};
