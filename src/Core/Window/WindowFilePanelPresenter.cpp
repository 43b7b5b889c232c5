#include "Core/Window/WindowFilePanelPresenter.h"

namespace {

FilePanelPresenter *applicationFilePanelPresenter = nullptr;

} // namespace

void WindowFilePanelPresenter::setApplicationPresenter(FilePanelPresenter *presenter)
{
    applicationFilePanelPresenter = presenter;
}

FilePanelPresenter *WindowFilePanelPresenter::presenter() const
{
    return m_window ? m_window : applicationFilePanelPresenter;
}

QList<QUrl> WindowFilePanelPresenter::chooseFilesToOpen(const OpenPanel &panel)
{
    FilePanelPresenter *chosen = presenter();
    return chosen ? chosen->chooseFilesToOpen(panel) : QList<QUrl>();
}

QList<QUrl> WindowFilePanelPresenter::chooseFolders(const FolderPanel &panel)
{
    FilePanelPresenter *chosen = presenter();
    return chosen ? chosen->chooseFolders(panel) : QList<QUrl>();
}

std::optional<QUrl> WindowFilePanelPresenter::chooseSaveLocation(const SavePanel &panel)
{
    FilePanelPresenter *chosen = presenter();
    return chosen ? chosen->chooseSaveLocation(panel) : std::nullopt;
}
