#pragma once

#include "Core/Window/FilePanelPresenter.h"

// Where one window's open and save panels go: the window's own presenter when it has one, else
// the application's; with neither, every panel counts as cancelled. The window and the models
// it holds ask through this one object, so a presenter installed later reaches all of them.
class WindowFilePanelPresenter final : public FilePanelPresenter {
public:
    explicit WindowFilePanelPresenter(FilePanelPresenter *application = nullptr) : m_application(application) {}

    void setWindowPresenter(FilePanelPresenter *presenter) { m_window = presenter; }

    QList<QUrl> chooseFilesToOpen(const OpenPanel &panel) override;
    QList<QUrl> chooseFolders(const FolderPanel &panel) override;
    std::optional<QUrl> chooseSaveLocation(const SavePanel &panel) override;
    std::optional<QUrl> chooseItem(const ItemPanel &panel) override;

private:
    FilePanelPresenter *presenter() const { return m_window ? m_window : m_application; }

    FilePanelPresenter *const m_application;
    FilePanelPresenter *m_window = nullptr;
};
