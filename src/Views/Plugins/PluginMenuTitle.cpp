#include "Views/Plugins/PluginMenuTitle.h"

namespace {

// Line breaks, tabs and the other control characters would break the item's line or end its
// text early (a tab starts the shortcut column).
bool breaksMenuLine(QChar character)
{
    switch (character.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace PluginMenuTitle {

bool isElided(const QString &title)
{
    return title.size() > longest;
}

QString display(const QString &title)
{
    QString shown = title;
    if (isElided(title)) {
        qsizetype kept = longest - 1;
        // Never half a character.
        if (shown.at(kept - 1).isHighSurrogate())
            --kept;
        shown.truncate(kept);
        shown.append(QChar(0x2026));
    }
    for (QChar &character : shown)
        if (breaksMenuLine(character))
            character = u' ';
    return shown.replace(u'&', QStringLiteral("&&"));
}

} // namespace PluginMenuTitle
