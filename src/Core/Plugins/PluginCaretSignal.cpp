/*
 * Gathers bursts of caret moves into single hub notifications by means of one single-shot timer.
 */
#include "Core/Plugins/PluginCaretSignal.h"

#include "Platform/NotificationHub.h"

PluginCaretSignal &PluginCaretSignal::shared()
{
    static PluginCaretSignal *signal = new PluginCaretSignal;
    return *signal;
}

PluginCaretSignal::PluginCaretSignal()
{
    m_pending.setSingleShot(true);
    m_pending.setInterval(delay);
    connect(&m_pending, &QTimer::timeout, this, [] { Q_EMIT NotificationHub::shared().pluginCaretDidMove(); });
}

void PluginCaretSignal::caretMoved()
{
    // Restarting a running timer would put the notification off for as long as moves kept coming.
    if (!m_pending.isActive())
        m_pending.start();
}
