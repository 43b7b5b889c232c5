#pragma once

#include "Core/Window/TextPrompt.h"
#include "Core/Window/TextPromptPresenter.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>

// Answers text prompts from a script; a prompt without an answer is cancelled.
class ScriptedPrompts : public TextPromptPresenter {
public:
    std::optional<QString> present(const TextPrompt &prompt) override
    {
        shown << prompt;
        if (answers.empty())
            return std::nullopt;
        const QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<QString> answers;
    QList<TextPrompt> shown;
};
