/*
 * Forwards each panel request to the presenter picked at that moment, so one installed later takes
 * effect on the next call.
 */
#include "Core/Window/WindowFilePanelPresenter.h"

QList<QUrl> WindowFilePanelPresenter::chooseFilesToOpen(const OpenPanel &panel)
{
    FilePanelPresenter *chosen = presenter();
    // With no presenter the empty list reads like a cancel, so callers need no separate case for
    // it.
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

std::optional<QUrl> WindowFilePanelPresenter::chooseItem(const ItemPanel &panel)
{
    FilePanelPresenter *chosen = presenter();
    return chosen ? chosen->chooseItem(panel) : std::nullopt;
}
