/*
 * Counts the clipboard's dataChanged signals, connecting on the first call made once the
 * application object exists; until then the count stays 0.
 */
#include "Platform/ClipboardChangeCount.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ClipboardChangeCount {

namespace {

qint64 changes = 0;

void watch()
{
    static bool watching = false;
    if (watching || !qGuiApp)
        return;
    watching = true;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, qGuiApp, [] { ++changes; });
}

} // namespace

qint64 current()
{
    watch();
    return changes;
}

} // namespace ClipboardChangeCount
