#pragma once

#include "Core/Workspace/FolderPanelPresenter.h"

#include <QPointer>
#include <QWidget>

// Asks for folders and save places with the desktop's file dialogs, modal to the window (to the
// active window when none is given).
class FileDialogFolderPanelPresenter : public FolderPanelPresenter {
public:
    explicit FileDialogFolderPanelPresenter(QWidget *window = nullptr) : m_window(window) {}

    QList<QUrl> chooseFolders(const FolderRequest &request) override;
    std::optional<QUrl> chooseSaveLocation(const SaveRequest &request) override;

private:
    QWidget *parent() const;

    QPointer<QWidget> m_window;
};
