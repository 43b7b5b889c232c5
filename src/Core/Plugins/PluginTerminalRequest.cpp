/*
 * Builds the one line to type from a request's commands; an empty list gives an empty line.
 */
#include "Core/Plugins/PluginTerminalRequest.h"

QString PluginTerminalRequest::typedLine() const
{
    QString line;
    for (qsizetype index = 0; index < commands.size(); ++index) {
        // "a &" then "b" gives "a & b", as a shell rejects "&;".
        if (index > 0)
            line += line.endsWith(QLatin1Char('&')) ? QStringLiteral(" ") : QStringLiteral("; ");
        line += commands.at(index);
    }
    return line;
}
