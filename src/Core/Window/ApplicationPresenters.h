#pragma once

class AlertPresenter;
class FilePanelPresenter;
class TextPromptPresenter;

// How the application asks its questions, shows its open and save panels and its text prompts,
// for every window that has none of its own. The registry hands them to each window's model as
// it is made; a missing one means nobody can be asked, and the cancelling answer is taken.
struct ApplicationPresenters {
    AlertPresenter *alerts = nullptr;
    FilePanelPresenter *filePanels = nullptr;
    TextPromptPresenter *textPrompts = nullptr;
};
