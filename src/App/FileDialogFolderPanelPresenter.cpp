/*
 * Builds a Qt file dialog from each request, runs it until the user answers, and reads the choice
 * out of it. Both requests share the choice of parent, and a cancelled dialog gives an empty
 * result.
 */
#include "App/FileDialogFolderPanelPresenter.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>

QWidget *FileDialogFolderPanelPresenter::parent() const
{
    // The guarded pointer turns null once its window is destroyed; the active window then steps
    // in, and that may be null as well.
    return m_window ? m_window.data() : QApplication::activeWindow();
}

QList<QUrl> FileDialogFolderPanelPresenter::chooseFolders(const FolderRequest &request)
{
    QFileDialog dialog(parent(), request.message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    // Qt's directory mode picks one folder; Qt's own dialog picks several once its views allow it.
    if (request.allowsMultipleSelection) {
        // Only Qt's own dialog has its views as child widgets, so this comes before they are
        // looked up.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // Window modality needs a parent to block; without one the dialog blocks the whole
    // application.
    dialog.setWindowModality(parent() ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
}

std::optional<QUrl> FileDialogFolderPanelPresenter::chooseSaveLocation(const SaveRequest &request)
{
    QFileDialog dialog(parent(), request.message);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(request.directory.isEmpty() ? QDir::homePath() : request.directory);
    dialog.selectFile(request.proposedName);
    if (!request.fileExtension.isEmpty())
        dialog.setNameFilters({QStringLiteral("Workspace (*.%1)").arg(request.fileExtension), QStringLiteral("All files (*)")});
    dialog.setWindowModality(parent() ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return std::nullopt;
    return dialog.selectedUrls().first();
}
