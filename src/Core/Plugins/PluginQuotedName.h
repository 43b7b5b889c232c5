#pragma once

#include <QString>

// A name as the plug-in texts quote it: between typographic double quotes.
inline QString pluginQuotedName(const QString &name)
{
    return u'\u201C' + name + u'\u201D';
}
