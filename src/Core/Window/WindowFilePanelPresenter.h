#pragma once

#include "Core/Window/FilePanelPresenter.h"

// Where one window's open and save panels go: the window's own presenter when it has one, else
// the one installed for the application; with neither, every panel counts as cancelled. The
// window and the models it holds ask through this one object, so a presenter installed later
// reaches all of them.
class WindowFilePanelPresenter final : public FilePanelPresenter {
public:
    void setWindowPresenter(FilePanelPresenter *presenter) { m_window = presenter; }
    static void setApplicationPresenter(FilePanelPresenter *presenter);

    QList<QUrl> chooseFilesToOpen(const OpenPanel &panel) override;
    QList<QUrl> chooseFolders(const FolderPanel &panel) override;
    std::optional<QUrl> chooseSaveLocation(const SavePanel &panel) override;

private:
    FilePanelPresenter *presenter() const;

    FilePanelPresenter *m_window = nullptr;
};
