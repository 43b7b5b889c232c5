/*
 * Turns the arguments into flags and absolute paths in a single pass, and holds the help text. The
 * first argument it cannot accept ends the pass with an error, so a caller gets a whole result or
 * none.
 */
#include "App/CommandLine.h"

#include "Platform/FilePaths.h"

#include <QDir>

std::expected<CommandLine, CommandLine::Error> CommandLine::parse(const QStringList &arguments, const QString &workingFolder)
{
    CommandLine line;
    const QDir folder(workingFolder);
    bool takesOptions = true;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (takesOptions && argument == QLatin1String("--")) {
            takesOptions = false;
        } else if (takesOptions && argument == QLatin1String("--version")) {
            line.showsVersion = true;
        } else if (takesOptions && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            line.showsHelp = true;
        } else if (takesOptions && argument == QLatin1String("--no-plugins")) {
            line.leavesOutUserPlugins = true;
        } else if (takesOptions && (argument == QLatin1String("-session") || argument == QLatin1String("-display"))) {
            // Skips the option's value, which would otherwise be taken for a path: "-display :0
            // a.txt" yields only a.txt.
            ++index;
        } else if (takesOptions && argument.startsWith(u'-') && argument.size() > 1) {
            // A lone "-" is one character long and so falls through to the paths, as does "-x"
            // after "--".
            return std::unexpected(Error{QStringLiteral("unknown option “%1”. Try “halvenor --help”.").arg(argument)});
        } else if (argument.isEmpty()) {
            return std::unexpected(Error{QStringLiteral("an empty argument names no file.")});
        } else {
            // Made absolute here because a running instance may receive the paths, and its current
            // folder can differ: "b.txt" given in /tmp becomes /tmp/b.txt.
            line.paths << FilePaths::withoutRedundantParts(folder.absoluteFilePath(argument));
        }
    }
    return line;
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: halvenor [--no-plugins] [FILE | FOLDER | WORKSPACE.code-workspace]…\n"
        "Opens the files, folders and workspaces in Halvenor. When Halvenor already runs, they\n"
        "open in its current window (a folder or workspace in a new window when that window\n"
        "already holds something), and this command ends at once.\n"
        "\n"
        "  --no-plugins  start without the plug-ins in your plug-in folder (the built-in ones\n"
        "                still load), for when one of them keeps Halvenor from starting\n"
        "  --version     print the version and end\n"
        "  --help        print this help and end\n"
        "  --            end of options: every argument after it is a path\n");
}
