/*
 * Passes a prompt to the window's presenter, else the application's, else reports it cancelled.
 */
#include "Core/Window/WindowTextPromptPresenter.h"

std::optional<QString> WindowTextPromptPresenter::present(const TextPrompt &prompt)
{
    TextPromptPresenter *presenter = m_window ? m_window : m_application;
    return presenter ? presenter->present(prompt) : std::nullopt;
}
