#pragma once

#include <QUrl>

// The desktop's file manager, where a file is shown selected in its folder.
namespace FileManager {

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show `file`
// selected; where no file manager answers, opens the file's folder instead. Returns at once.
void showItem(const QUrl &file);

} // namespace FileManager
