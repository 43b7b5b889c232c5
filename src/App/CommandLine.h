#pragma once

#include <QString>
#include <QStringList>

#include <expected>

// What the program was asked on its command line: `halvenor [--no-plugins] [FILE|FOLDER|WORKSPACE]…`,
// or `--version`, or `--help`. Paths are made absolute against the folder it was started in, so
// that a running instance, which does not know that folder, opens the right files, and lose
// their redundant parts (a trailing slash would leave a folder's window without a name).
// "--" ends the options, for a file whose name begins with "-". The options the desktop
// itself passes to Qt ("-session" and "-display", each with its value) are left to Qt.
struct CommandLine {
    struct Error {
        QString message;
        friend bool operator==(const Error &, const Error &) = default;
    };

    bool showsVersion = false;
    bool showsHelp = false;
    QStringList paths;
    // Every window starts without the user's plug-ins (the built-in ones still load): the way
    // out of a plug-in that hangs the start.
    bool leavesOutUserPlugins = false;

    [[nodiscard]] static std::expected<CommandLine, Error> parse(const QStringList &arguments,
                                                                 const QString &workingFolder);
    static QString usage();

    friend bool operator==(const CommandLine &, const CommandLine &) = default;
};
