#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// Shows a window's open and save panels and waits for the choice, so the model can ask for
// files and folders without knowing how the panels are drawn. The application draws them as
// dialogs over the window; tests choose for themselves.
class FilePanelPresenter {
public:
    // Files to open: several may be chosen, folders cannot.
    struct OpenPanel {
        QString message;
        // The folder the panel starts in; none leaves the choice to the panel.
        std::optional<QString> directory = std::nullopt;
        friend bool operator==(const OpenPanel &, const OpenPanel &) = default;
    };
    // Folders only.
    struct FolderPanel {
        QString message;
        // The confirming button's title; empty for the panel's own.
        QString prompt;
        bool allowsMultipleSelection = false;
        // The message is shown inside the panel, not only as its title: for panels that ask on
        // someone else's behalf, where the user must read why.
        bool showsMessage = false;
        friend bool operator==(const FolderPanel &, const FolderPanel &) = default;
    };
    // One item, a folder or a file, confirmed with `prompt`.
    struct ItemPanel {
        QString message;
        QString prompt;
        friend bool operator==(const ItemPanel &, const ItemPanel &) = default;
    };
    // Where to save: the name field starts with `suggestedName`; new folders may be made; the
    // extension is shown as typed.
    struct SavePanel {
        SavePanel(QString suggestedName = {}, std::optional<QString> directory = std::nullopt, QString message = {},
                  QString fileExtension = {})
            : suggestedName(std::move(suggestedName)),
              directory(std::move(directory)),
              message(std::move(message)),
              fileExtension(std::move(fileExtension))
        {
        }

        QString suggestedName;
        // The folder the panel starts in; none leaves the choice to the panel.
        std::optional<QString> directory;
        QString message;
        // Without the dot, e.g. "code-workspace": the panel offers files of that kind first.
        QString fileExtension;
        friend bool operator==(const SavePanel &, const SavePanel &) = default;
    };

    virtual ~FilePanelPresenter() = default;

    // The chosen files in the panel's order; none when the user cancelled.
    virtual QList<QUrl> chooseFilesToOpen(const OpenPanel &panel) = 0;
    // The chosen folders; none when the user cancelled.
    virtual QList<QUrl> chooseFolders(const FolderPanel &panel) = 0;
    // The chosen file, or none when the user cancelled.
    virtual std::optional<QUrl> chooseSaveLocation(const SavePanel &panel) = 0;
    // The chosen folder or file, or none when the user cancelled. A presenter that draws no
    // such panel counts it as cancelled.
    virtual std::optional<QUrl> chooseItem(const ItemPanel &) { return std::nullopt; }

protected:
    FilePanelPresenter() = default;
};
