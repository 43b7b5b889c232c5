#include "Core/Plugins/PluginLoadNotice.h"

#include "Core/Plugins/PluginQuotedName.h"

QString PluginLoadNotice::line(const QString &pluginName, const QString &reason)
{
    return pluginQuotedName(pluginName) + QStringLiteral(" did not load: ") + reason;
}

void PluginLoadNotice::say(const QStringList &lines)
{
    // Said again even when a reload fails as the last one did: the person asked again.
    m_lines = lines;
    emit changed();
}

void PluginLoadNotice::dismiss()
{
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    emit changed();
}
