/*
 * Checks the two texts of an option before a catalogue's lists are used: the alias by pattern, the
 * label by length and character category.
 */
#include "Core/Agent/AgentProfileOption.h"

#include "Core/Preview/PreviewCharacters.h"

#include <QRegularExpression>
#include <QStringView>

bool AgentProfileOption::isValidAlias(const QString &alias)
{
    static const QRegularExpression pattern(aliasPattern);
    return pattern.match(alias).hasMatch();
}

bool AgentProfileOption::isValidLabel(const QString &label)
{
    if (PreviewCharacters::count(label, longestLabel) > longestLabel)
        return false;
    // Whole code points, since a surrogate half would hide the category of a character beyond 16
    // bits.
    for (const char32_t point : QStringView(label).toUcs4()) {
        const QChar::Category category = QChar::category(point);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    return true;
}
