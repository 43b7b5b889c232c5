#pragma once

#include "Core/Window/FilePanelPresenter.h"

#include <QPointer>
#include <QWidget>

// Draws a window's open, folder and save panels as file dialogs modal to that window (to the active
// window when none is given) and waits for the choice.
class FileDialogPanelPresenter : public FilePanelPresenter {
public:
    explicit FileDialogPanelPresenter(QWidget *window = nullptr) : m_window(window) {}

    QList<QUrl> chooseFilesToOpen(const OpenPanel &panel) override;
    QList<QUrl> chooseFolders(const FolderPanel &panel) override;
    std::optional<QUrl> chooseSaveLocation(const SavePanel &panel) override;
    // Qt's own dialog, whose confirming button also takes the folder selected in its list.
    std::optional<QUrl> chooseItem(const ItemPanel &panel) override;

private:
    QWidget *parentWindow() const;

    QPointer<QWidget> m_window;
};
