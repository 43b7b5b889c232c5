#pragma once

#include "Core/Window/TextPromptPresenter.h"

// Where one window's text prompts go: the window's own presenter when it has one, else the
// application's; with neither, every prompt counts as cancelled.
class WindowTextPromptPresenter final : public TextPromptPresenter {
public:
    explicit WindowTextPromptPresenter(TextPromptPresenter *application = nullptr) : m_application(application) {}

    void setWindowPresenter(TextPromptPresenter *presenter) { m_window = presenter; }

    std::optional<QString> present(const TextPrompt &prompt) override;

private:
    TextPromptPresenter *const m_application;
    TextPromptPresenter *m_window = nullptr;
};
