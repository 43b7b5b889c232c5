#include "Views/FileDialogPanelPresenter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace {

// Modal to its window only: other windows stay usable while the panel waits.
void makeModal(QFileDialog &dialog, QWidget *parent)
{
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
}

// The filter of files ending in `extension`, named as the desktop names their type; a type it
// does not know by its extension alone.
QString typeFilter(const QString &extension)
{
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    const QString name = types.isEmpty() || types.constFirst().comment().isEmpty()
                             ? QStringLiteral("Files ending in .%1").arg(extension)
                             : types.constFirst().comment();
    return QStringLiteral("%1 (*.%2)").arg(name, extension);
}

void showMessageInside(QFileDialog &dialog, const QString &message)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid)
        return;
    auto *label = new QLabel(message, &dialog);
    label->setObjectName(QStringLiteral("panelMessage"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

// Opens files, and takes a plug-in folder as the item chosen instead of going into it: Qt's own
// file mode would only ever open the folder. Other folders are gone into as usual.
class ItemDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        const QFileInfo item(chosen.value(0));
        if (chosen.size() == 1 && item.isDir() && item.fileName().endsWith(u".halvenorplugin"_qs, Qt::CaseInsensitive)) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

QWidget *FileDialogPanelPresenter::parentWindow() const
{
    return m_window ? m_window.data() : QApplication::activeWindow();
}

QList<QUrl> FileDialogPanelPresenter::chooseFilesToOpen(const OpenPanel &panel)
{
    QWidget *parent = parentWindow();
    QFileDialog dialog(parent, panel.message);
    makeModal(dialog, parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(panel.directory ? *panel.directory : QDir::homePath());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
}

QList<QUrl> FileDialogPanelPresenter::chooseFolders(const FolderPanel &panel)
{
    QWidget *parent = parentWindow();
    QFileDialog dialog(parent, panel.message);
    makeModal(dialog, parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!panel.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    // The portal's and GTK's folder dialogs have no line for a message; Qt's own has a grid to
    // put one under.
    if (panel.showsMessage)
        showMessageInside(dialog, panel.message);
    // Qt's directory mode picks one folder; Qt's own dialog picks several once its views allow it.
    if (panel.allowsMultipleSelection) {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
}

std::optional<QUrl> FileDialogPanelPresenter::chooseSaveLocation(const SavePanel &panel)
{
    QWidget *parent = parentWindow();
    QFileDialog dialog(parent, panel.message);
    makeModal(dialog, parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The name is taken as typed: no extension is added or hidden.
    dialog.setDefaultSuffix(QString());
    dialog.setDirectory(panel.directory ? *panel.directory : QDir::homePath());
    dialog.selectFile(panel.suggestedName);
    if (!panel.fileExtension.isEmpty())
        dialog.setNameFilters({typeFilter(panel.fileExtension), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return std::nullopt;
    return dialog.selectedUrls().first();
}

std::optional<QUrl> FileDialogPanelPresenter::chooseItem(const ItemPanel &panel)
{
    QWidget *parent = parentWindow();
    ItemDialog dialog(parent, panel.message);
    makeModal(dialog, parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QDir::homePath());
    if (!panel.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    showMessageInside(dialog, panel.message);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(dialog.selectedFiles().first());
}
