#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Asks the user for folders to open and for a place to save a workspace file, and waits for the
// answer. The application shows file dialogs over the window; tests answer themselves.
class FolderPanelPresenter {
public:
    // Directories only.
    struct FolderRequest {
        QString message;
        // The confirming button's title; empty for the dialog's own.
        QString prompt;
        bool allowsMultipleSelection = false;
    };

    struct SaveRequest {
        QString message;
        QString proposedName;
        QString directory;
        // Without the dot, e.g. "code-workspace".
        QString fileExtension;
    };

    virtual ~FolderPanelPresenter() = default;

    // The chosen folders; empty when the user cancelled.
    virtual QList<QUrl> chooseFolders(const FolderRequest &request) = 0;
    // The chosen file; none when the user cancelled.
    virtual std::optional<QUrl> chooseSaveLocation(const SaveRequest &request) = 0;

protected:
    FolderPanelPresenter() = default;
};
