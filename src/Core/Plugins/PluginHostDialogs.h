#pragma once

#include <QString>

#include <optional>

class AlertPresenter;
class FilePanelPresenter;

// The window's answers to a plug-in that asks the user for something: where to save a text,
// which folder to use, and the clipboard. Each names the plug-in that asks, so the user knows
// whose request it is. Main thread only.
namespace PluginHostDialogs {

// Asks where to save, suggesting `fileName`, and writes the text there as UTF-8 through the
// atomic-write helper. False when the user cancelled, or when writing failed, after an alert
// "Could not save “<file>”." that gives the reason.
bool exportText(FilePanelPresenter &panels, AlertPresenter &alerts, const QString &fileName, const QString &text,
                const QString &pluginName);

// A folder panel that shows `message` inside it (or, when empty, "Choose a folder for
// “<plug-in>”."), followed by who asks. The chosen path, or none when cancelled.
std::optional<QString> chooseFolder(FilePanelPresenter &panels, const QString &message, const QString &pluginName);

// Replaces what the clipboard holds with `text` as plain text.
void copyToClipboard(const QString &text);

} // namespace PluginHostDialogs
