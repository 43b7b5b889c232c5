#include "Core/Plugins/PluginCaretSignal.h"

#include "Platform/NotificationHub.h"

#include <QTimer>

PluginCaretSignal &PluginCaretSignal::shared()
{
    static PluginCaretSignal *signal = new PluginCaretSignal;
    return *signal;
}

void PluginCaretSignal::caretMoved()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(delay, this, [this] {
        m_scheduled = false;
        Q_EMIT NotificationHub::shared().pluginCaretDidMove();
    });
}
