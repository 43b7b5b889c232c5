/*
 * Puts a plug-in's requests to save text, choose a folder or copy text to the user through the
 * window's panels and the system clipboard. Both panels name the plug-in, so the user can see who
 * is asking.
 */
#include "Core/Plugins/PluginHostDialogs.h"

#include "Core/Window/AlertPresenter.h"
#include "Core/Window/FilePanelPresenter.h"
#include "Platform/AtomicFile.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace PluginHostDialogs {

bool exportText(FilePanelPresenter &panels, AlertPresenter &alerts, const QString &fileName, const QString &text,
                const QString &pluginName)
{
    const FilePanelPresenter::SavePanel panel(fileName, std::nullopt,
                                              QStringLiteral("Save this from “%1”.").arg(pluginName));
    const std::optional<QUrl> chosen = panels.chooseSaveLocation(panel);
    // Cancelling returns false without an alert; a failed write also returns false, but tells the
    // user why.
    if (!chosen)
        return false;
    const QString path = chosen->toLocalFile();
    // The UTF-8 bytes are a temporary that lives until this statement ends, so the view is valid
    // only during the write.
    const auto written = AtomicFile::write(path, QByteArrayView(text.toUtf8()));
    if (written)
        return true;
    Alert alert;
    alert.messageText = QStringLiteral("Could not save “%1”.").arg(QFileInfo(path).fileName());
    alert.informativeText = written.error().message;
    alerts.present(alert);
    return false;
}

std::optional<QString> chooseFolder(FilePanelPresenter &panels, const QString &message, const QString &pluginName)
{
    FilePanelPresenter::FolderPanel panel;
    // The plug-in's own words are followed by its name, and an empty message gets a default that
    // names it too.
    panel.message = message.isEmpty() ? QStringLiteral("Choose a folder for “%1”.").arg(pluginName)
                                      : message + QStringLiteral("\n\nAsked by “%1”.").arg(pluginName);
    panel.prompt = QStringLiteral("Choose");
    panel.showsMessage = true;
    const QList<QUrl> chosen = panels.chooseFolders(panel);
    if (chosen.isEmpty())
        return std::nullopt;
    // Only the first chosen folder is used.
    return chosen.first().toLocalFile();
}

void copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

} // namespace PluginHostDialogs
